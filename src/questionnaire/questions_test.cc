/*
 * Tests the questionnaire's questions: reading a commit type from a menu number or an exact name,
 * and asking each question through a ConsoleReader on an in-memory descriptor. Each test checks
 * both the answer Ask returns and the text it wrote to a second in-memory descriptor. The fixture
 * keeps one output descriptor for the whole test but can swap in new input. The table tests
 * therefore close their input and empty and rewind the output between cases, so that Printed shows
 * one case alone. Required questions ask again after a blank line, optional ones ask once, and the
 * type question prints its menu before every prompt.
 */
#include "questionnaire/questions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "base/fd_test_util.h"
#include "questionnaire/prompts.h"

namespace {

// The menu the type question is expected to print before each of its prompts, with eight entries
// numbered 1 to 8, the numbers ParseCommitType accepts below.
const std::string kMenu =
    "[1] feat:\t新的功能\n"
    "[2] fix:\t修补错误\n"
    "[3] docs:\t文档修改\n"
    "[4] style:\t格式变化\n"
    "[5] refactor:\t重构代码\n"
    "[6] perf:\t性能提高\n"
    "[7] test:\t测试用例\n"
    "[8] chore:\t构建变动\n";

// A question fed |input|, with what it printed.
class QuestionTest : public ::testing::Test {
 protected:
  // Each call opens a new memory descriptor and points the existing reader at it. Tests that feed
  // more than once close in_fd_ themselves and set it to -1 before feeding again.
  void Feed(std::string_view input) {
    in_fd_ = MemFdWith(input);
    reader_.fd = in_fd_;
  }
  std::string Printed() { return ContentOf(out_fd_); }
  void TearDown() override {
    close(in_fd_);
    close(out_fd_);
  }

  int in_fd_ = -1;
  int out_fd_ = MemFdWith("");
  // Built from out_fd_, so out_fd_ must stay declared before out_: members are initialised in
  // declaration order.
  Output out_{out_fd_};
  // Reads from -1 until Feed gives it a descriptor.
  ConsoleReader reader_{-1};
};

// Leading zeros and a plus sign are accepted, but a minus sign, a fraction, trailing text or
// space, another letter case and a full-width digit are not. An overflowing number is refused
// rather than wrapped.
TEST(ParseCommitType, ByNumberOrExactName) {
  struct {
    const char* answer;
    const char* name;  // null: no entry
  } cases[] = {
      {"1", "feat"},
      {"3", "docs"},
      {"03", "docs"},
      {"+3", "docs"},
      {"8", "chore"},
      {"refactor", "refactor"},
      {"feat", "feat"},
      {"0", nullptr},
      {"9", nullptr},
      {"-1", nullptr},
      {"-0", nullptr},
      {"3a", nullptr},
      {"1.0", nullptr},
      {"+", nullptr},
      {"", nullptr},
      {"FEAT", nullptr},
      {"Fix", nullptr},
      {"feat ", nullptr},
      {"00000000000000000000000000003", "docs"},
      {"18446744073709551617", nullptr},  // 2^64 + 1 must not wrap to 1
      {"\xef\xbc\x93", nullptr},          // full-width 3
  };
  for (auto c : cases) {
    const CommitType* type = ParseCommitType(c.answer);
    if (c.name == nullptr) {
      EXPECT_EQ(type, nullptr) << c.answer;
    } else {
      // ASSERT ends the test here, so a null type is never dereferenced on the next line.
      ASSERT_NE(type, nullptr) << c.answer;
      EXPECT_EQ(type->Name, c.name) << c.answer;
    }
  }
}

// Each question as a row of the table asks: the required ones again after
// an empty or blank line, the optional ones once; only the type question
// holds a non-empty answer to something (naming a type).
TEST_F(QuestionTest, EachQuestionRefusesWhatItShould) {
  using enum QuestionId;
  struct {
    QuestionId id;
    const char* input;
    // nullopt means Ask gave no answer (the input ended, or an optional answer was blank).
    std::optional<std::string> answer;
    size_t prompts;  // times the question was asked
  } cases[] = {
      {kType, "\n \n1\n", "1", 3},
      {kScope, "\n \nx\n", "x", 3},
      {kSubject, "\n \nx\n", "x", 3},
      {kBody, "\nx\n", std::nullopt, 1},
      {kBreakingChange, " \nx\n", std::nullopt, 1},
      {kCloses, "\nx\n", std::nullopt, 1},
      {kType, "parser\n9\nfix\n", "fix", 3},
      {kScope, "9\n", "9", 1},
      {kSubject, "parser\n", "parser", 1},
      {kBody, "9\n", "9", 1},
      {kBreakingChange, "9\n", "9", 1},
      {kCloses, "9\n", "9", 1},
  };
  for (const auto& c : cases) {
    const Question& question = QuestionOf(c.id);
    SCOPED_TRACE(question.prompt);
    SCOPED_TRACE(c.input);
    EXPECT_EQ(question.id, c.id);
    Feed(c.input);
    // A fresh reader on the new descriptor, so no state of the previous case's reader carries
    // over.
    reader_ = ConsoleReader{in_fd_};
    // Emptying without rewinding would leave the next writes at the old offset, after a gap of
    // zero bytes, and Printed would hold more than this case.
    ASSERT_EQ(ftruncate(out_fd_, 0), 0);
    ASSERT_EQ(lseek(out_fd_, 0, SEEK_SET), 0);
    EXPECT_EQ(Ask(reader_, out_, question), c.answer);
    std::string printed = Printed();
    size_t prompts = 0;
    // Counts each occurrence of the prompt. For kType with "\n \n1\n", the two blank lines each
    // bring the prompt again, so it appears 3 times.
    for (size_t at = printed.find(question.prompt); at != std::string::npos;
         at = printed.find(question.prompt, at + 1))
      ++prompts;
    EXPECT_EQ(prompts, c.prompts) << printed;
    close(in_fd_);
    in_fd_ = -1;
  }
}

TEST_F(QuestionTest, TypeShowsMenuAndAsksAgainAfterABadAnswer) {
  // "9" names no type, so the menu and prompt come again. "  2 " is trimmed, and Ask returns the
  // text "2", not the type's name.
  Feed("9\n  2 \n");
  EXPECT_EQ(Ask(reader_, out_, QuestionOf(QuestionId::kType)), "2");
  EXPECT_EQ(Printed(),
            kMenu + std::string(kTypePrompt) + "\n" + kMenu + std::string(kTypePrompt) + "\n");
}

TEST_F(QuestionTest, TypeGivesNothingWhenTheInputEnds) {
  // "x" is read as an answer, refused because it names no type, and then the input ends, so there
  // is nothing after two prompts.
  Feed("x");  // a last line without a line feed is still an answer
  EXPECT_EQ(Ask(reader_, out_, QuestionOf(QuestionId::kType)), std::nullopt);
  EXPECT_EQ(Printed(),
            kMenu + std::string(kTypePrompt) + "\n" + kMenu + std::string(kTypePrompt) + "\n");
}

TEST_F(QuestionTest, RequiredTextAsksAgainWithThePromptAlone) {
  // A space, and an ideographic space followed by CR LF, both trim to nothing. The space inside
  // "parser  x" is kept. Later prompts come without the menu.
  Feed(" \n\u3000\r\n  parser  x \n");
  EXPECT_EQ(Ask(reader_, out_, QuestionOf(QuestionId::kScope)), "parser  x");
  EXPECT_EQ(Printed(), std::string(kScopePrompt) + "\n" + std::string(kScopePrompt) + "\n" +
                           std::string(kScopePrompt) + "\n");
}

TEST_F(QuestionTest, RequiredTextGivesNothingWhenTheInputEnds) {
  // One empty line, then the end of input: asked twice, no answer.
  Feed("\n");
  EXPECT_EQ(Ask(reader_, out_, QuestionOf(QuestionId::kSubject)), std::nullopt);
  const std::string prompt(kSubjectPrompt);
  EXPECT_EQ(Printed(), prompt + "\n" + prompt + "\n");
}

TEST_F(QuestionTest, OptionalTextsAskOnceAndMayBeAbsent) {
  // Three questions read in turn from one input. "   " trims to nothing, so there is no breaking
  // change, and kCloses finds the input already ended.
  Feed("two  spaces\n   \n");
  EXPECT_EQ(Ask(reader_, out_, QuestionOf(QuestionId::kBody)), "two  spaces");
  EXPECT_EQ(Ask(reader_, out_, QuestionOf(QuestionId::kBreakingChange)), std::nullopt);
  EXPECT_EQ(Ask(reader_, out_, QuestionOf(QuestionId::kCloses)), std::nullopt);  // input ended
  EXPECT_EQ(Printed(), std::string(kBodyPrompt) + "\n" + std::string(kBreakingChangePrompt) + "\n" +
                           std::string(kClosesPrompt) + "\n");
}

TEST_F(QuestionTest, AnswersPipedTogetherGoOnePerQuestion) {
  // Questions are asked in this order: type, scope, subject, body, breaking change, closes. Each
  // one takes exactly one line.
  Feed("refactor\nscope\nsubject\nbody\nbreak\n#7\n");
  std::vector<std::optional<std::string>> got(Questions.size());
  for (size_t i = 0; i < Questions.size(); ++i) got[i] = Ask(reader_, out_, Questions[i]);
  const std::vector<std::optional<std::string>> want = {"refactor", "scope", "subject",
                                                        "body",     "break", "#7"};
  EXPECT_EQ(got, want);
}

// A body check refuses what it names, with its reason, and the question asks
// again; an empty line is still "no body" and never reaches the check; the
// input ending after a refusal gives no body.
TEST_F(QuestionTest, BodyCheckRefusesAndAsksAgain) {
  std::vector<std::string> checked;
  // answer[0] is read without a length check: the last case shows that a blank line never reaches
  // the check, and answers arrive trimmed ("  #2 " arrives as "#2").
  AnswerCheck no_hash = [&](std::string_view answer) -> std::optional<std::string> {
    checked.emplace_back(answer);
    if (answer[0] == '#') return "no #";
    return std::nullopt;
  };
  const std::string prompt(kBodyPrompt);
  struct {
    const char* input;
    std::optional<std::string> body;
    std::string printed;
    std::vector<std::string> checked;
  } cases[] = {
      {"#1\n  #2 \nfine\n",
       "fine",
       prompt + "\nno #\n" + prompt + "\nno #\n" + prompt + "\n",
       {"#1", "#2", "fine"}},
      {"#1\n\n", std::nullopt, prompt + "\nno #\n" + prompt + "\n", {"#1"}},
      {"#1\n", std::nullopt, prompt + "\nno #\n" + prompt + "\n", {"#1"}},
      {"#cut short", std::nullopt, prompt + "\nno #\n" + prompt + "\n", {"#cut short"}},
      {"a #b\n", "a #b", prompt + "\n", {"a #b"}},
      {"   \n", std::nullopt, prompt + "\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    checked.clear();
    Feed(c.input);
    reader_ = ConsoleReader{in_fd_};
    ASSERT_EQ(ftruncate(out_fd_, 0), 0);
    ASSERT_EQ(lseek(out_fd_, 0, SEEK_SET), 0);
    // The check is passed as a fourth argument. Its refusal text is printed on its own line, and
    // then the prompt comes again.
    EXPECT_EQ(Ask(reader_, out_, QuestionOf(QuestionId::kBody), no_hash), c.body);
    EXPECT_EQ(Printed(), c.printed);
    EXPECT_EQ(checked, c.checked);
    close(in_fd_);
    in_fd_ = -1;
  }
}

}  // namespace
