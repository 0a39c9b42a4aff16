// FindProgram by Windows' rules; built by the Windows build alone
// (cmake/Windows.cmake), where PATH is a list of drive paths joined by ';'.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/program_lookup.h"

namespace {

namespace fs = std::filesystem;

class WindowsFindProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tijiao-lookup-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    fs::remove_all(root_);
    _putenv_s("PATHEXT", "");
  }
  // A file (or with |folder| a folder) at |name| under the root; its path.
  std::string Make(const std::string& name, bool folder = false) {
    fs::path path = root_ / name;
    fs::create_directories(path.parent_path());
    if (folder)
      fs::create_directories(path);
    else
      std::ofstream(path) << "MZ";
    return path.string();
  }
  std::string Dir(const std::string& name) { return (root_ / name).string(); }

  fs::path root_;
};

TEST_F(WindowsFindProgram, TakesTheFirstDirectoryWithAnExeInPathOrder) {
  Make("a/git");  // no ending: not a program on Windows
  Make("b/git.exe");
  Make("c/git.exe");
  std::string path = Dir("a") + ";" + Dir("b") + ";" + Dir("c");
  std::string found;
  ASSERT_EQ(FindProgram("git", path.c_str(), &found), std::nullopt);
  EXPECT_EQ(found, Dir("b") + "/git.exe");
}

// A .bat or .cmd would be run through cmd.exe, which reads its command line
// by rules of its own: never taken, whatever PATHEXT says.
TEST_F(WindowsFindProgram, NeverTakesBatchFiles) {
  Make("a/git.bat");
  Make("a/git.cmd");
  Make("b/git.exe");
  std::string path = Dir("a") + ";" + Dir("b");
  std::string found;
  ASSERT_EQ(FindProgram("git", path.c_str(), &found), std::nullopt);
  EXPECT_EQ(found, Dir("b") + "/git.exe");

  std::string only_batch = Dir("a");
  MaybeFailure failure = FindProgram("git", only_batch.c_str(), &found);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->text, "exec: \"git\": executable file not found in $PATH");
}

TEST_F(WindowsFindProgram, FollowsPathextsOrderAndCase) {
  Make("a/git.com");
  Make("a/git.exe");
  std::string path = Dir("a");
  std::string found;
  _putenv_s("PATHEXT", ".Exe;.COM;.BAT");
  ASSERT_EQ(FindProgram("git", path.c_str(), &found), std::nullopt);
  EXPECT_EQ(found, Dir("a") + "/git.exe");
  _putenv_s("PATHEXT", ".COM;.EXE");
  ASSERT_EQ(FindProgram("git", path.c_str(), &found), std::nullopt);
  EXPECT_EQ(found, Dir("a") + "/git.com");
  // A name that carries its ending is looked for as it is.
  ASSERT_EQ(FindProgram("git.exe", path.c_str(), &found), std::nullopt);
  EXPECT_EQ(found, Dir("a") + "/git.exe");
}

TEST_F(WindowsFindProgram, ReportsWhatStandsInTheWay) {
  Make("folder/git.exe", /*folder=*/true);
  Make("here/git.exe");
  fs::path cwd = fs::current_path();
  fs::current_path(Dir("here"));
  struct Case {
    std::string path_list;
    const char* error;  // null: found
  } cases[] = {
      {"", "exec: \"git\": executable file not found in $PATH"},
      {Dir("folder"), "exec: \"git\": executable file not found in $PATH"},
      // The current directory only where PATH names it, and then refused.
      {";", "exec: \"git\": cannot run executable found relative to current directory"},
      {".", "exec: \"git\": cannot run executable found relative to current directory"},
      {Dir("none") + ";" + Dir("here"), nullptr},
  };
  for (const Case& c : cases) {
    std::string found;
    MaybeFailure failure = FindProgram("git", c.path_list.c_str(), &found);
    if (c.error) {
      ASSERT_TRUE(failure) << c.path_list << " found " << found;
      EXPECT_EQ(failure->text, c.error) << c.path_list;
    } else {
      EXPECT_EQ(failure, std::nullopt) << c.path_list;
    }
  }
  fs::current_path(cwd);
}

}  // namespace
