#include "questionnaire/dialogue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/fd_test_util.h"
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

}  // namespace
