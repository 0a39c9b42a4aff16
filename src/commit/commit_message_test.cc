#include "commit/commit_message.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

TEST(GenerateCommit, LaysOutThePresentParts) {
  struct {
    std::optional<std::string> body, breaking_change, closes;
    std::string message;
  } cases[] = {
      {{}, {}, {}, "fix(parser): handle empty input\n\n"},
      {{}, {}, "#7", "fix(parser): handle empty input\n\nCloses fix #7"},
      {{},
       "option x is gone",
       "#7",
       "fix(parser): handle empty input\n\n"
       "BREAKING CHANGE: option x is gone\n\n"
       "Closes fix #7"},
      {"why  and how", {}, {}, "fix(parser): handle empty input\n\nwhy  and how\n\n"},
      {"b", "c", {}, "fix(parser): handle empty input\n\nb\n\nBREAKING CHANGE: c\n\n"},
      {"b", "c", "#1, #2",
       "fix(parser): handle empty input\n\nb\n\nBREAKING CHANGE: c\n\nCloses fix #1, #2"},
  };
  for (const auto& c : cases) {
    CommitAnswers answers{&CommitTypes[1], "parser",          "handle empty input",
                          c.body,          c.breaking_change, c.closes};
    EXPECT_EQ(GenerateCommit(answers), c.message);
  }
}

TEST(GenerateCommit, InsertsAnswersUnchanged) {
  std::string odd = "%s\\n \"Ünï\" \x01\xff";
  CommitAnswers answers{&CommitTypes[7], odd, odd, odd, odd, odd};
  EXPECT_EQ(GenerateCommit(answers), "chore(" + odd + "): " + odd + "\n\n" + odd +
                                         "\n\nBREAKING CHANGE: " + odd + "\n\nCloses fix " + odd);
}

TEST(GenerateCommit, PutsTheLongestAnswerInItsPlace) {
  // A long answer anywhere in the message: the layout must not change.
  const std::string kLong(5000, 'L');
  for (int longest = 0; longest < 5; ++longest) {
    std::string field[5] = {"scope", "subject", "body", "break", "#1"};
    field[longest] = kLong + std::to_string(longest);
    CommitAnswers answers{&CommitTypes[2], field[0], field[1], field[2], field[3], field[4]};
    EXPECT_EQ(GenerateCommit(answers), "docs(" + field[0] + "): " + field[1] + "\n\n" + field[2] +
                                           "\n\nBREAKING CHANGE: " + field[3] + "\n\nCloses fix " +
                                           field[4])
        << "longest answer: " << longest;
  }
}

}  // namespace

namespace {

// Every allocation this test program makes goes through here, so that a
// test can count them.
int allocations = 0;

}  // namespace

void* operator new(size_t size) {
  ++allocations;
  void* p = malloc(size ? size : 1);
  if (!p) abort();
  return p;
}
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }

namespace {

TEST(GenerateCommit, SizesTheMessageOnce) {
  // A message that outgrew its first allocation would, for a pasted answer
  // of hundreds of megabytes, hold it twice more while it is copied.
  for (bool closes : {false, true}) {
    CommitAnswers answers{&CommitTypes[4], "s", "t", std::string(1000, 'b'), "c", {}};
    if (closes) answers.Closes = "#1";
    int before = allocations;
    std::string message = GenerateCommit(answers);
    EXPECT_EQ(allocations - before, 1) << "closes: " << closes;
  }
}

}  // namespace
