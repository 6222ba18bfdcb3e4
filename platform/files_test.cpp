/*
 * Runs the file functions on a real directory tree, which the fixture makes afresh in the
 * temporary directory for each test and removes afterwards. Its Data directory holds three files,
 * two of them differing only in case, with contents that tell which one was opened. The tests ask
 * for them in various cases and check the result by opening the name again, not through the stream
 * under test. Syncing a pipe and resolving relative names need no tree and stand outside the
 * fixture.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "files-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so pattern names the directory only after
    // this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "Data");
    // Each stream is a temporary, closed at the end of its statement, so the text is on file
    // before a test looks.
    std::ofstream(dir_ / "Data" / "equation.dat") << "lower";
    std::ofstream(dir_ / "Data" / "LIMITS.DAT") << "upper";
    std::ofstream(dir_ / "Data" / "Limits.dat") << "mixed";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Read(const std::string& name) {
    std::FILE* file = OpenFile(name, "rb");
    if (file == nullptr) return "<none>";
    char text[16] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    return std::string(text, n);
  }
  fs::path dir_;
};

TEST_F(FilesTest, UpperCasedNamesFindFilesOfAnyCase) {
  EXPECT_EQ(Read((dir_ / "DATA" / "EQUATION.DAT").string()), "lower");
  EXPECT_EQ(Read((dir_ / "data" / "Equation.Dat").string()), "lower");
  // An exact match wins over a case-insensitive one.
  EXPECT_EQ(Read((dir_ / "DATA" / "LIMITS.DAT").string()), "upper");
  EXPECT_EQ(Read((dir_ / "DATA" / "Limits.dat").string()), "mixed");
  EXPECT_EQ(Read((dir_ / "DATA" / "NONE.DAT").string()), "<none>");
  EXPECT_TRUE(NameExists((dir_ / "DATA" / "EQUATION.DAT").string()));
  EXPECT_TRUE(NameExists((dir_ / "DATA").string()));
  EXPECT_FALSE(NameExists((dir_ / "DATA" / "NONE.DAT").string()));
}

TEST_F(FilesTest, NewFilesTakeTheStoredNameInTheMatchingDirectory) {
  std::FILE* file = OpenFile((dir_ / "DATA" / "NEW.KSS").string(), "ab");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_TRUE(fs::exists(dir_ / "Data" / "NEW.KSS"));
  file = OpenFile((dir_ / "data" / "new.kss").string(), "ab");  // the same file again
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // The three files of SetUp and NEW.KSS; a fifth would mean that the second open made its own
  // new.kss.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "Data"), fs::directory_iterator()), 4);
}

TEST_F(FilesTest, SyncWritesOutWhatTheStreamHeldAndIsCounted) {
  std::FILE* file = OpenFile((dir_ / "DATA" / "SYNCED.KSS").string(), "ab");
  ASSERT_NE(file, nullptr);
  char buffer[BUFSIZ];
  // setvbuf has to come before any output, and the buffer has to outlive the fclose below.
  std::setvbuf(file, buffer, _IOFBF, sizeof buffer);  // nothing goes out by itself
  std::fputs("C0 00", file);
  EXPECT_EQ(Read((dir_ / "DATA" / "SYNCED.KSS").string()), "");
  // The count is for the whole process, so only its growth is checked.
  const unsigned long before = FileSyncCount();
  EXPECT_EQ(SyncFile(file), 0);
  EXPECT_EQ(FileSyncCount(), before + 1);
  EXPECT_EQ(Read((dir_ / "DATA" / "SYNCED.KSS").string()), "C0 00");
  std::fclose(file);
}

// A rewrite leaves what was written and nothing else, whatever the file held before, under
// the name the file has; a name with no file gets one.
TEST_F(FilesTest, ARewriteHoldsWhatWasWrittenAlone) {
  struct Case {
    const char* name;
    const char* written;
    const char* read_back;
  } cases[] = {
      {"LIMITS.DAT", "ab", "ab"},          // shorter than "upper"
      {"EQUATION.DAT", "12345", "12345"},  // as long as "lower"
      {"LIMITS.DAT", "0123456789", "0123456789"},
      {"NEWCHANS.DAT", "3\r\n", "3\r\n"},  // not there before
      {"NEWCHANS.DAT", "", ""},
  };
  // The order matters, as the cases share files: the second LIMITS.DAT case grows the two bytes
  // the first one left, and the last case empties the file made just before it.
  for (const Case& c : cases) {
    const std::string name = (dir_ / "DATA" / c.name).string();
    std::FILE* file = OpenToRewrite(name);
    ASSERT_NE(file, nullptr) << c.name;
    std::fputs(c.written, file);
    EXPECT_EQ(CloseRewritten(file), 0) << c.name;
    EXPECT_EQ(Read(name), c.read_back) << c.name << " after " << c.written;
  }
  // The exact name wins here, so a rewrite that had made a new EQUATION.DAT would still show
  // "lower".
  EXPECT_EQ(Read((dir_ / "Data" / "equation.dat").string()), "12345") << "the file of that name";
  EXPECT_EQ(Read((dir_ / "Data" / "Limits.dat").string()), "mixed") << "left alone";
}

TEST(FilesSync, AStreamThatCannotBeSyncedIsNoFailure) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::FILE* writer = fdopen(ends[1], "w");
  ASSERT_NE(writer, nullptr);
  std::fputs("x", writer);
  EXPECT_EQ(SyncFile(writer), 0);
  char got = 0;
  EXPECT_EQ(read(ends[0], &got, 1), 1);  // flushed all the same
  EXPECT_EQ(got, 'x');
  // This closes ends[1] too, so only the reading end is left to close.
  std::fclose(writer);
  close(ends[0]);
}

TEST(FilesRelative, RelativeNamesResolveInTheWorkingDirectory) {
  EXPECT_EQ(ResolveName("NO_SUCH_FILE.XYZ"), "NO_SUCH_FILE.XYZ");
  EXPECT_EQ(ResolveName("./NO_SUCH_DIR/A"), "./NO_SUCH_DIR/A");
}

}  // namespace
}  // namespace platform
