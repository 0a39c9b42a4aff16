#include "commit/commit_log_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kA(40, 'a');
const std::string kB = std::string(39, '0') + "b";
const std::string kSha256(64, 'c');

// rev-list's entry for one commit, as `--format=%B%x00` prints it.
std::string Entry(const std::string& id, const std::string& message) {
  return "commit " + id + "\n" + message + std::string(1, '\0') + "\n";
}

struct Read {
  std::vector<LoggedCommit> commits;
  MaybeFailure failure;
};

// |output| fed in pieces of |piece| bytes (0: whole).
Read ReadAll(std::string_view output, size_t piece) {
  Read read;
  CommitLogReader reader([&](const LoggedCommit& c) { read.commits.push_back(c); });
  for (size_t at = 0; at < output.size() && !read.failure; at += piece ? piece : output.size())
    read.failure = reader.Feed(output.substr(at, piece ? piece : output.size()));
  if (!read.failure) read.failure = reader.Finish();
  EXPECT_EQ(reader.count(), read.commits.size());
  return read;
}

TEST(CommitLogReader, KeepsTheIdAndTheMessageToItsSecondLineInAnyPieces) {
  std::string output = Entry(kA, "feat(x): one\n\nbody\nmore body\n") +
                       Entry(kB, "") +  // fast-import makes empty messages
                       Entry(kSha256, "bad header\nsecond line\nthird\n") +
                       Entry(kA, "no line feed at all");
  std::vector<std::pair<std::string, std::string>> expected = {
      {kA, "feat(x): one\n\n"},
      {kB, ""},
      {kSha256, "bad header\nsecond line\n"},
      {kA, "no line feed at all"},
  };
  // Every size of piece, down to a byte at a time: a pipe cuts anywhere.
  for (size_t piece : {0, 1, 2, 3, 7, 40, 47, 48, 49, 64}) {
    Read read = ReadAll(output, piece);
    ASSERT_FALSE(read.failure) << piece << ": " << read.failure->text;
    ASSERT_EQ(read.commits.size(), expected.size()) << piece;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(read.commits[i].id, expected[i].first) << piece << " #" << i;
      EXPECT_EQ(read.commits[i].message_start, expected[i].second) << piece << " #" << i;
    }
  }
}

TEST(CommitLogReader, OutputThatIsNotRevListsIsAFailure) {
  struct {
    const char* what;
    std::string output;
  } cases[] = {
      {"cut inside the id line", "commit " + kA.substr(0, 10)},
      {"cut inside the message", "commit " + kA + "\nfeat(x): y\n"},
      {"cut before the last line feed", Entry(kA, "x").substr(0, Entry(kA, "x").size() - 1)},
      {"no \"commit \"", kA + "\nx" + std::string(1, '\0') + "\n"},
      {"a short id", "commit abc\nx" + std::string(1, '\0') + "\n"},
      {"upper-case digits", "commit " + std::string(40, 'A') + "\nx" + std::string(1, '\0') + "\n"},
      {"a line that never ends", "commit " + std::string(500, 'a')},
      {"something after the NUL", "commit " + kA + "\nx" + std::string(1, '\0') + "y\n"},
  };
  for (const auto& c : cases) {
    for (size_t piece : {0, 1}) {
      Read read = ReadAll(c.output, piece);
      EXPECT_TRUE(read.failure) << c.what << ", pieces of " << piece;
    }
  }
  // Once broken, nothing more is taken.
  std::vector<LoggedCommit> taken;
  CommitLogReader reader([&](const LoggedCommit& c) { taken.push_back(c); });
  EXPECT_TRUE(reader.Feed("commit x\n"));
  EXPECT_TRUE(reader.Feed(Entry(kA, "feat(x): y\n")));
  EXPECT_TRUE(taken.empty());
}

TEST(CommitLogReader, NothingListedIsNoCommitAndNoFailure) {
  Read read = ReadAll("", 0);
  EXPECT_FALSE(read.failure);
  EXPECT_TRUE(read.commits.empty());
}

}  // namespace
