#include "base/program_lookup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/scratch_dir_test_util.h"

namespace {

const std::string kNotFound = "exec: \"git\": executable file not found in $PATH";
const std::string kRelative =
    "exec: \"git\": cannot run executable found relative to current directory";

class FindProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    dir_.AddFile("good/git", 0755);
    dir_.AddFile("plain/git", 0644);  // not executable
    dir_.AddDir("isdir/git");
    dir_.AddDir("empty");
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  // Back where the test runner was, so later tests find what they expect.
  void TearDown() override { ASSERT_EQ(chdir(cwd_), 0); }

  std::string Abs(const std::string& name) { return dir_.path() + "/" + name; }

  ScratchDir dir_;
  char cwd_[4096];
};

TEST_F(FindProgramTest, TakesTheFirstDirectoryWithAnExecutableFile) {
  std::string found;
  std::string path = Abs("empty") + ":" + Abs("isdir") + ":" + Abs("good");
  // The file without execute bits is only skipped when it cannot be run.
  if (geteuid() != 0) path = Abs("plain") + ":" + path;
  EXPECT_EQ(FindProgram("git", path.c_str(), &found), std::nullopt);
  EXPECT_EQ(found, Abs("good/git"));

  std::string with_slash = Abs("good") + "/";
  EXPECT_EQ(FindProgram("git", with_slash.c_str(), &found), std::nullopt);
  EXPECT_EQ(found, Abs("good/git"));
}

TEST_F(FindProgramTest, ReportsWhatStandsInTheWay) {
  struct {
    std::string path_list;
    bool unset;
    std::string failure;
  } cases[] = {
      {"", true, kNotFound},
      {"", false, kNotFound},
      {Abs("empty") + ":" + Abs("isdir"), false, kNotFound},
      {"good", false, kRelative},
      {"./good", false, kRelative},
      {"empty:good:" + Abs("good"), false, kRelative},
  };
  for (const auto& c : cases) {
    std::string found = "untouched";
    MaybeFailure failure = FindProgram("git", c.unset ? nullptr : c.path_list.c_str(), &found);
    ASSERT_TRUE(failure) << c.path_list;
    EXPECT_EQ(failure->text, c.failure) << c.path_list;
    EXPECT_EQ(found, "untouched");
  }
}

TEST_F(FindProgramTest, EmptyEntryIsTheCurrentDirectory) {
  ASSERT_EQ(chdir(Abs("good").c_str()), 0);
  struct {
    std::string path_list;
    std::string failure;
  } cases[] = {
      {":", kRelative},
      {"::" + Abs("good"), kRelative},
      {Abs("empty") + ":", kRelative},
      {Abs("empty") + "::" + Abs("good"), kRelative},
      {"", kNotFound},  // an empty PATH has no entries at all
  };
  for (const auto& c : cases) {
    std::string found;
    MaybeFailure failure = FindProgram("git", c.path_list.c_str(), &found);
    ASSERT_TRUE(failure) << c.path_list;
    EXPECT_EQ(failure->text, c.failure) << c.path_list;
  }
}

}  // namespace
