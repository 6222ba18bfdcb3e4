#include "hexpack/out_name.h"

#include <gtest/gtest.h>

namespace hexpack {
namespace {

TEST(OutputPath, ReplacesOrAddsTheExtension) {
  struct Case {
    const char* input;
    const char* output;
  };
  const Case cases[] = {
      {"C:\\DATA\\0612.LOG", "C:\\DATA\\0612.kss"},
      {"0612.LOG", "0612.kss"},
      {"0612", "0612.kss"},
      {"a.b.log", "a.b.kss"},  // the last dot starts the extension
      {"name.", "name.kss"},
      {".log", ".kss"},
      {"C:x.log", "C:x.kss"},
      // A dot in a directory name is not an extension, with either separator.
      {"dir.d/name", "dir.d/name.kss"},
      {"dir.d\\name", "dir.d\\name.kss"},
      {"a.b/c.d\\name", "a.b/c.d\\name.kss"},
      {"dir.d/", "dir.d/.kss"},
      {"", ".kss"},
      // The extension kss gives the input's own name back, or one that differs in case.
      {"x.kss", "x.kss"},
      {"x.KSS", "x.kss"},
  };
  for (const Case& c : cases) EXPECT_EQ(OutputPath(c.input), c.output) << c.input;
}

TEST(HasCaptureExtension, MatchesKssInAnyCase) {
  struct Case {
    const char* input;
    bool is_capture;
  };
  const Case cases[] = {
      {"x.kss", true},       {"x.KSS", true},          {"DIR\\X.Kss", true}, {"a.log.kss", true},
      {".kss", true},        {"x.log", false},         {"x.kss.log", false}, {"kss", false},
      {"x.kssx", false},     {"x.ks", false},          {"x.", false},        {"dir.kss/x", false},
      {"dir.kss\\x", false}, {"dir.kss/x.log", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasCaptureExtension(c.input), c.is_capture) << c.input;
}

}  // namespace
}  // namespace hexpack
