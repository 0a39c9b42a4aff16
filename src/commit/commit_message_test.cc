#include "commit/commit_message.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>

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

// Answers as the dialogue gives them, for the tests of the parser.
CommitAnswers Answers(size_t type, std::string scope, std::string subject,
                      std::optional<std::string> body = {},
                      std::optional<std::string> breaking_change = {},
                      std::optional<std::string> closes = {}) {
  return {&CommitTypes[type], std::move(scope),           std::move(subject),
          std::move(body),    std::move(breaking_change), std::move(closes)};
}

void ExpectSameAnswers(const CommitAnswers& got, const CommitAnswers& want,
                       std::string_view message) {
  EXPECT_EQ(got.Type, want.Type) << message;
  EXPECT_EQ(got.Scope, want.Scope) << message;
  EXPECT_EQ(got.Subject, want.Subject) << message;
  EXPECT_EQ(got.Body, want.Body) << message;
  EXPECT_EQ(got.BreakingChange, want.BreakingChange) << message;
  EXPECT_EQ(got.Closes, want.Closes) << message;
}

TEST(ParseCommit, GivesBackTheAnswersOfEveryLayout) {
  // Every combination of the optional parts, with answers that hold the
  // layout's line breaks and blank lines themselves.
  const std::optional<std::string> bodies[] = {{}, "why", "para one\nline two\n\npara two"};
  const std::optional<std::string> breaks[] = {{}, "x is gone", "x\n\nuse y"};
  const std::optional<std::string> closes[] = {{}, "#7", "#1, #2\nand #3"};
  for (const auto& body : bodies)
    for (const auto& breaking : breaks)
      for (const auto& close : closes) {
        CommitAnswers answers =
            Answers(4, "parser 解析", "处理 (empty): input", body, breaking, close);
        std::string message = GenerateCommit(answers);
        std::optional<CommitAnswers> back = ParseCommit(message);
        ASSERT_TRUE(back) << message;
        ExpectSameAnswers(*back, answers, message);
      }
}

TEST(ParseCommit, AnyReadingOfAnAmbiguousMessageLaysItOutAgain) {
  // Answers that hold the layout's own marks: the message may be read in
  // more than one way, but the reading given must give the same message.
  const CommitAnswers cases[] = {
      Answers(0, "a): b", "c"),
      Answers(0, "s", "t", "BREAKING CHANGE: not really"),
      Answers(0, "s", "t", "Closes fix nothing"),
      Answers(0, "s", "t", "a\n\nBREAKING CHANGE: b", "c"),
      Answers(0, "s", "t", {}, "a\n\nCloses fix b"),
      Answers(0, "s", "t", {}, {}, "a\n\nCloses fix b"),
      Answers(0, "s", "t", "a\n\nCloses fix b", {}, "c"),
      Answers(0, "s", "t", "BREAKING CHANGE: a\n\nb", "BREAKING CHANGE: c", "Closes fix d"),
      Answers(7, "s", "t", "x\n\n\ny", {}, {}),
      // Found by the fuzzer: a scope that begins with the header's mark, a
      // mark after two blank lines, a footer whose mark fits no reading.
      Answers(2, "): xa", "t"),
      Answers(2, "xx", "Closes fix ): x",
              "a): x\n\n\nBREAKING CHANGE: BREAKING CHANGE: ): \t): Closes fix x"),
      Answers(1, "s", "):", {}, "BREAKING CHANGE:", "): \n\nBREAKING CHANGE: \n\nCloses fix ): a"),
  };
  for (const CommitAnswers& answers : cases) {
    std::string message = GenerateCommit(answers);
    std::optional<CommitAnswers> back = ParseCommit(message);
    ASSERT_TRUE(back) << message;
    EXPECT_EQ(GenerateCommit(*back), message);
  }
}

TEST(ParseCommit, RefusesWhatIsNotItsLayout) {
  const char* cases[] = {
      "",
      "fix(parser): handle empty input",        // no blank line after the header
      "fix(parser): handle empty input\n",      //
      "Fix(parser): handle empty input\n\n",    // no such type
      "fixed(parser): handle empty input\n\n",  //
      "fix: handle empty input\n\n",            // no scope
      "fix(): handle empty input\n\n",          //
      "fix(parser):\n\n",                       // no subject
      "fix(parser): \n\n",                      //
      "fix(parser):handle\n\n",                 // no space after the colon
      "fix(parser): a\nb\n\n",                  // a header of two lines
      "fix(parser): a\n\nbody without its blank line",
      "fix(parser): a\n\nbody\n",       //
      "fix(parser): a\n\n\n\n",         // an empty paragraph
      "fix(parser): a\n\n\nbody\n\n",   //
      "fix(parser): a\n\nCloses fix ",  // an empty footer
      "Merge branch 'x'\n\n",
  };
  for (const char* message : cases) EXPECT_FALSE(ParseCommit(message).has_value()) << message;
}

TEST(ParseCommittedMessage, ReadsAMessageAsGitStoredIt) {
  // git commit -F ends the message with one line feed, its blank lines at
  // the end gone.
  struct {
    const char* stored;
    CommitAnswers answers;
  } cases[] = {
      {"fix(p): s\n", Answers(1, "p", "s")},
      {"fix(p): s\n\nbody\n", Answers(1, "p", "s", "body")},
      {"fix(p): s\n\nbody\n\nBREAKING CHANGE: b\n", Answers(1, "p", "s", "body", "b")},
      {"fix(p): s\n\nCloses fix #7\n", Answers(1, "p", "s", {}, {}, "#7")},
      {"fix(p): s\n\nb\n\nBREAKING CHANGE: c\n\nCloses fix #7\n",
       Answers(1, "p", "s", "b", "c", "#7")},
      {"fix(p): s\n\nb\n\nBREAKING CHANGE: c\n\nCloses fix #7",
       Answers(1, "p", "s", "b", "c", "#7")},
  };
  for (const auto& c : cases) {
    std::optional<CommittedMessage> back = ParseCommittedMessage(c.stored);
    ASSERT_TRUE(back) << c.stored;
    ExpectSameAnswers(back->answers, c.answers, c.stored);
    EXPECT_EQ(back->trailers, "") << c.stored;
  }
  EXPECT_FALSE(ParseCommittedMessage("initial commit\n").has_value());
  EXPECT_FALSE(ParseCommittedMessage("fix(p): s\nsecond line\n").has_value());
  EXPECT_FALSE(ParseCommittedMessage("Signed-off-by: a <a@b>\n").has_value());
}

TEST(ParseCommittedMessage, KeepsTrailersApartAndPutsThemBackUnchanged) {
  // What `git commit -s`, `git interpret-trailers` or a person leave after
  // the layout: the trailers are no answer (the closes answer must not
  // take a Signed-off-by that Ctrl-U would then delete), and the same
  // answers give the same message again.
  struct {
    const char* stored;
    CommitAnswers answers;
    const char* trailers;
  } cases[] = {
      {"fix(p): s\n\nCloses fix #7\nSigned-off-by: A <a@b>\n", Answers(1, "p", "s", {}, {}, "#7"),
       "Signed-off-by: A <a@b>"},
      {"fix(p): s\n\nCloses fix #7\n\nSigned-off-by: A <a@b>\nCo-authored-by: B <b@c>\n",
       Answers(1, "p", "s", {}, {}, "#7"), "Signed-off-by: A <a@b>\nCo-authored-by: B <b@c>"},
      // Trailers under the footer and a paragraph more of them.
      {"fix(p): s\n\nb\n\nCloses fix #1,\n#2\nReviewed-by: R\n\nSigned-off-by: A\n",
       Answers(1, "p", "s", "b", {}, "#1,\n#2"), "Reviewed-by: R\n\nSigned-off-by: A"},
      // A folded value, and one that is empty.
      {"fix(p): s\n\nCloses fix #7\nLink: https://x.example/\n  more\nAcked-by:\n",
       Answers(1, "p", "s", {}, {}, "#7"), "Link: https://x.example/\n  more\nAcked-by:"},
      // No footer: `git commit -s` on a header alone, or after a body.
      {"feat(p): s\n\nSigned-off-by: A <a@b>\n", Answers(0, "p", "s"), "Signed-off-by: A <a@b>"},
      {"fix(p): s\n\nwhy\n\nBREAKING CHANGE: gone\n\nSigned-off-by: A\n",
       Answers(1, "p", "s", "why", "gone"), "Signed-off-by: A"},
      // Not trailers: a space in the token, no space after the colon, a
      // line that is no trailer among them, a body's own line.
      {"fix(p): s\n\nCloses fix #7\nSee also: #8\n",
       Answers(1, "p", "s", {}, {}, "#7\nSee also: #8"), ""},
      {"fix(p): s\n\nCloses fix #7\nhttp://x.example/\n",
       Answers(1, "p", "s", {}, {}, "#7\nhttp://x.example/"), ""},
      {"fix(p): s\n\nCloses fix #7\n\nSigned-off-by: A\nthanks\n",
       Answers(1, "p", "s", {}, {}, "#7\n\nSigned-off-by: A\nthanks"), ""},
      {"fix(p): s\n\nwhy\nNote: it\n", Answers(1, "p", "s", "why\nNote: it"), ""},
  };
  for (const auto& c : cases) {
    std::optional<CommittedMessage> back = ParseCommittedMessage(c.stored);
    ASSERT_TRUE(back) << c.stored;
    ExpectSameAnswers(back->answers, c.answers, c.stored);
    EXPECT_EQ(back->trailers, c.trailers) << c.stored;
    // Committed again unchanged, as git stores it: the blank lines at the
    // end cut to one line feed.
    std::string again = WithTrailers(GenerateCommit(back->answers), *back);
    while (again.ends_with('\n')) again.pop_back();
    EXPECT_EQ(again + "\n", c.stored);
  }
}

TEST(WithTrailers, PutsTheTrailersWhereTheNewAnswersLeaveRoom) {
  std::optional<CommittedMessage> under =
      ParseCommittedMessage("fix(p): s\n\nCloses fix #7\nSigned-off-by: A\n");
  std::optional<CommittedMessage> apart = ParseCommittedMessage("fix(p): s\n\nSigned-off-by: A\n");
  ASSERT_TRUE(under && apart);
  CommitAnswers no_footer = Answers(1, "p", "s", "body");
  CommitAnswers footer = Answers(1, "p", "s", {}, {}, "#9");
  // The footer deleted: the trailers stand alone after the blank line.
  EXPECT_EQ(WithTrailers(GenerateCommit(no_footer), *under),
            "fix(p): s\n\nbody\n\nSigned-off-by: A");
  // A footer added: the trailers stay a paragraph of their own.
  EXPECT_EQ(WithTrailers(GenerateCommit(footer), *apart),
            "fix(p): s\n\nCloses fix #9\n\nSigned-off-by: A");
  EXPECT_EQ(WithTrailers(GenerateCommit(footer), *under),
            "fix(p): s\n\nCloses fix #9\nSigned-off-by: A");
}

TEST(ParseCommit, ReadsAHugeMessageInOneScan) {
  // A HEAD of 100,000 footers (an amendment of a generated commit): trying
  // the readings in turn scanned the message again for each and took
  // minutes, all before the first question. One scan takes milliseconds;
  // the bound is a hundred times that, and a hundred times less than the
  // old parse needed.
  std::string footers;
  for (int i = 0; i < 100000; ++i) footers += "Closes fix #" + std::to_string(i) + "\n\n";
  // A line break first: no reading, however many footers are tried.
  const std::string unreadable = "fix(p): s\n\n\n" + footers + "Closes fix #x";
  const std::string readable = "fix(p): s\n\n" + footers + "BREAKING CHANGE: b\n\nCloses fix #x";
  std::clock_t start = std::clock();
  EXPECT_FALSE(ParseCommit(unreadable).has_value());
  EXPECT_FALSE(ParseCommittedMessage(unreadable).has_value());
  std::optional<CommitAnswers> read = ParseCommit(readable);
  std::optional<CommittedMessage> stored = ParseCommittedMessage(readable + "\n");
  double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  ASSERT_TRUE(read && stored);
  EXPECT_EQ(read->Closes, "#x");
  EXPECT_EQ(read->BreakingChange, "b");
  EXPECT_EQ(read->Body->size(), footers.size() - 2);
  ExpectSameAnswers(stored->answers, *read, "readable");
  EXPECT_LT(seconds, 2.0);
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
// These replace the global operators, so free() is the right match for
// what operator new returned; g++ 12 at -O1 takes the pair for the
// library's own and warns where it inlines them into gtest's code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
#pragma GCC diagnostic pop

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
