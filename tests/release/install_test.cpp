// make install and make uninstall into a scratch DESTDIR: the files, their modes and what
// they hold, and nothing left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/release/release_support.h"

namespace release {
namespace {

namespace fs = std::filesystem;

class Install : public ::testing::Test {
 protected:
  // make install with this tree's build, into DESTDIR=scratch and the given prefix.
  int MakeTarget(const std::string& target, const std::string& prefix) {
    return RunRecipe(RecipeBeyondBuild(target, "BUILD=" + e2e::Quote(kBuildDir) + " DESTDIR=" +
                                                   e2e::Quote(dir_.path()) + " PREFIX=" + prefix));
  }
  std::string Root(const std::string& prefix) const { return dir_.path() + prefix; }

  e2e::RunDir dir_{e2e::RunDir::kNoTables};
};

int Mode(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

TEST_F(Install, PutsTheProgramsPagesAndTablesBelowThePrefixAndTakesThemAwayAgain) {
  const std::string prefix = "/opt/station";
  ASSERT_EQ(MakeTarget("install", prefix), 0);
  const std::string root = Root(prefix);
  // Nothing outside the prefix: the scratch holds its two directories and the installation.
  EXPECT_EQ(TreeBelow(dir_.path()).size(), 2 + InstalledTree().size());
  EXPECT_EQ(TreeBelow(root), InstalledTree());
  for (const char* program : {"statmon", "hexpack", "tncsim", "statapply", "statfeed"})
    EXPECT_EQ(Mode(root + "/bin/" + program), 0755) << program;
  for (const char* page : {"statmon.1", "hexpack.1", "tncsim.1", "statapply.1", "statfeed.1"})
    EXPECT_EQ(Mode(root + "/share/man/man1/" + page), 0644) << page;
  for (const char* table : {"CHANNELS.DAT", "EQUATION.DAT", "LIMITS.DAT"}) {
    EXPECT_EQ(Mode(root + "/share/statmon/" + table), 0644) << table;
    EXPECT_EQ(e2e::ReadFile(root + "/share/statmon/" + table),
              e2e::ReadFile(kSourceDir + "/samples/" + table))
        << table;
  }
  // The installed monitor runs, and is this build's.
  const e2e::Result help = e2e::RunCommand(e2e::Quote(root + "/bin/statmon") + " -H");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, e2e::RunCommand(e2e::Quote(kBuildDir + "/bin/statmon") + " -H").out);

  ASSERT_EQ(MakeTarget("uninstall", prefix), 0);
  // The standard directories stay, empty; share/statmon, which is the monitor's own, goes.
  EXPECT_EQ(TreeBelow(root),
            (std::vector<std::string>{"bin/", "share/", "share/man/", "share/man/man1/"}));
}

TEST_F(Install, UninstallLeavesWhatTheOperatorAddedAndWhatIsNotOurs) {
  const std::string prefix = "/usr/local";
  ASSERT_EQ(MakeTarget("install", prefix), 0);
  const std::string root = Root(prefix);
  e2e::WriteFile(root + "/share/statmon/MYSTATION.DAT", "7\r\n");
  e2e::WriteFile(root + "/bin/other", "");
  ASSERT_EQ(MakeTarget("uninstall", prefix), 0);
  EXPECT_EQ(TreeBelow(root), (std::vector<std::string>{"bin/", "bin/other", "share/", "share/man/",
                                                       "share/man/man1/", "share/statmon/",
                                                       "share/statmon/MYSTATION.DAT"}));
}

TEST_F(Install, TheDefaultPrefixIsUsrLocal) {
  ASSERT_EQ(RunRecipe(RecipeBeyondBuild("install", "BUILD=" + e2e::Quote(kBuildDir) +
                                                       " DESTDIR=" + e2e::Quote(dir_.path()))),
            0);
  EXPECT_EQ(TreeBelow(dir_.path() + "/usr/local"), InstalledTree());
}

}  // namespace
}  // namespace release
