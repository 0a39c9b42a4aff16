#include "questionnaire/dialogue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "base/fd_test_util.h"
#include "base/write_all.h"
#include "questionnaire/prompts.h"

namespace {

// Work beside the dialogue that notes when it is started and asked, and
// what had been shown by then.
class NotingAside final : public DialogueAside {
 public:
  explicit NotingAside(int out_fd) : out_fd_(out_fd) {}
  void Start() override {
    ++starts;
    shown_at_start = ContentOf(out_fd_);
  }
  std::string BeforeScope() override {
    ++asked;
    return "(aside)\n";
  }

  int starts = 0;
  int asked = 0;
  std::string shown_at_start;

 private:
  int out_fd_;
};

std::string Prompt(std::string_view prompt) { return std::string(prompt) + "\n"; }

TEST(Dialogue, WorkBesideItStartsAtTheFirstPromptAndSpeaksBeforeTheScope) {
  struct {
    const char* input;
    bool answered;  // the dialogue ran to its end
  } cases[] = {
      // A type refused first: the type prompt is shown twice, the work is
      // started once.
      {"9\n1\nparser\nsubject\n\n\n\n", true},
      // The input ends at the type question: the work is still asked (it may
      // have a child to stop), and nothing it says is shown.
      {"", false},
  };
  for (const auto& c : cases) {
    int in_fd = MemFdWith(c.input);
    int out_fd = MemFdWith("");
    ConsoleReader in{in_fd};
    Output out{out_fd};
    NotingAside aside(out_fd);
    DialogueOptions options;
    options.aside = &aside;
    CommitAnswers answers;
    EXPECT_EQ(AskQuestions(in, out, &answers, options), c.answered) << c.input;
    EXPECT_EQ(aside.starts, 1) << c.input;
    EXPECT_EQ(aside.asked, 1) << c.input;
    // Started once the first prompt (the menu and the type prompt) was out,
    // before its answer was taken.
    const std::string& first = aside.shown_at_start;
    EXPECT_TRUE(first.starts_with("[1] feat:") && first.ends_with(kTypePrompt)) << first;
    std::string printed = ContentOf(out_fd);
    if (c.answered) {
      EXPECT_EQ(printed, Prompt(first) + Prompt(first) + "(aside)\n" + Prompt(kScopePrompt) +
                             Prompt(kSubjectPrompt) + Prompt(kBodyPrompt) +
                             Prompt(kBreakingChangePrompt) + Prompt(kClosesPrompt));
    } else {
      EXPECT_EQ(printed.find("(aside)"), std::string::npos) << printed;
    }
    EXPECT_EQ(in.once_prompted, nullptr) << "nothing is left to start later";
    close(in_fd);
    close(out_fd);
  }
}

// Each question's own check and the caller's, named by question, reach
// that question alone: a type that names none is asked again without a
// word, and a check given for the breaking change refuses there (with its
// reason) what the body, with none, takes.
TEST(Dialogue, ChecksReachTheirOwnQuestion) {
  int in_fd = MemFdWith("scope\nfeat\nparser\nsubject\n#body\n#break\nbreak\n#closes\n");
  int out_fd = MemFdWith("");
  ConsoleReader in{in_fd};
  Output out{out_fd};
  DialogueOptions options;
  std::vector<std::string> checked;
  options.checks[QuestionId::kBreakingChange] = [&](std::string_view answer) {
    checked.emplace_back(answer);
    return answer.starts_with('#') ? std::optional<std::string>("no #") : std::nullopt;
  };
  CommitAnswers answers;
  ASSERT_TRUE(AskQuestions(in, out, &answers, options));
  ASSERT_NE(answers.Type, nullptr);
  EXPECT_EQ(answers.Type->Name, "feat");
  EXPECT_EQ(answers.Scope, "parser");
  EXPECT_EQ(answers.Body, "#body");
  EXPECT_EQ(answers.BreakingChange, "break");
  EXPECT_EQ(answers.Closes, "#closes");
  EXPECT_EQ(checked, (std::vector<std::string>{"#break", "break"}));
  std::string printed = ContentOf(out_fd);
  size_t menu_end = printed.rfind(kTypePrompt) + kTypePrompt.size() + 1;
  EXPECT_EQ(printed.substr(menu_end), Prompt(kScopePrompt) + Prompt(kSubjectPrompt) +
                                          Prompt(kBodyPrompt) + Prompt(kBreakingChangePrompt) +
                                          "no #\n" + Prompt(kBreakingChangePrompt) +
                                          Prompt(kClosesPrompt));
  close(in_fd);
  close(out_fd);
}

// The dialogue at a terminal, in the line editor: the keys are typed into
// a pseudo-terminal before the dialogue starts.
class TerminalDialogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"TERM", "LC_ALL"}) {
      const char* value = getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(fcntl(master_, F_SETFL, O_NONBLOCK), 0);
    // Typed before the editor has the terminal: not to be cooked meanwhile.
    struct termios modes;
    ASSERT_EQ(tcgetattr(slave_, &modes), 0);
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &modes), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

  // The dialogue's answers to |keys|, or nothing if it did not finish.
  std::optional<CommitAnswers> Answers(std::string_view keys, const DialogueOptions& options) {
    EXPECT_TRUE(WriteAll(master_, keys));
    ConsoleReader in{slave_};
    Output out{slave_};
    CommitAnswers answers;
    bool asked = AskQuestions(in, out, &answers, options);
    EXPECT_EQ(in.mode, ConsoleReader::Mode::kEditor) << "not in the line editor";
    // What was drawn is of no interest here; it must not fill the terminal.
    char chunk[4096];
    while (read(master_, chunk, sizeof chunk) > 0) continue;
    if (!asked) return std::nullopt;
    return answers;
  }

  int master_ = -1, slave_ = -1;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

const std::string kPaste = "\x1b[200~a\nb\x1b[201~";

// Tab completes the type; a paste keeps its line break in the body, the
// breaking change and the closed issues, and makes it a space in the
// header's parts.
TEST_F(TerminalDialogueTest, TabAndPastedLineBreaksAsEachQuestionSays) {
  std::optional<CommitAnswers> answers = Answers(
      "fe\t\r" + kPaste + "\r" + kPaste + "\r" + kPaste + "\r" + kPaste + "\r" + kPaste + "\r", {});
  ASSERT_TRUE(answers);
  ASSERT_NE(answers->Type, nullptr);
  EXPECT_EQ(answers->Type->Name, "feat");
  EXPECT_EQ(answers->Scope, "a b");
  EXPECT_EQ(answers->Subject, "a b");
  EXPECT_EQ(answers->Body, "a\nb");
  EXPECT_EQ(answers->BreakingChange, "a\nb");
  EXPECT_EQ(answers->Closes, "a\nb");
}

// Every question's line starts filled with its own answer of the amended
// commit, and the first Up at every question recalls its own answer of the
// kept message: none is taken from another question's.
TEST_F(TerminalDialogueTest, FillAndRecallGiveEachQuestionItsOwnAnswer) {
  const CommitAnswers given = {&CommitTypes[1], "scope", "subject", "body", "break", "#7"};
  const CommitAnswers other = {&CommitTypes[2], "s", "t", "u", "v", "w"};
  struct {
    const char* keys;  // at each question
    bool fill;         // the line starts filled with |given| (else Up recalls it)
  } cases[] = {{"\r", true}, {"\x1b[A\r", false}};
  const std::vector<CommitAnswers> given_kept = {given}, other_kept = {other};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    DialogueOptions options;
    // The other one of the two is there too, and must not show.
    options.filled = c.fill ? &given : &other;
    options.recalled = c.fill ? &other_kept : &given_kept;
    std::string keys;
    for (size_t i = 0; i < kQuestionCount; ++i) keys += c.keys;
    std::optional<CommitAnswers> answers = Answers(keys, options);
    ASSERT_TRUE(answers);
    EXPECT_EQ(answers->Type, given.Type);
    EXPECT_EQ(answers->Scope, given.Scope);
    EXPECT_EQ(answers->Subject, given.Subject);
    EXPECT_EQ(answers->Body, given.Body);
    EXPECT_EQ(answers->BreakingChange, given.BreakingChange);
    EXPECT_EQ(answers->Closes, given.Closes);
    TearDown();
    SetUp();
  }
}

}  // namespace
