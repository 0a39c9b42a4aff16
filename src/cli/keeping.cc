#include "cli/keeping.h"

#include <time.h>

#include <algorithm>

#include "base/display_text.h"
#include "base/shell_word.h"
#include "base/trace.h"
#include "commit/commit_message.h"
#include "commit/git_query.h"
#include "questionnaire/control_characters.h"
#include "questionnaire/prompts.h"

namespace {

// The places of |git_dir|'s kept messages: the git directory first.
std::vector<KeptPlace> PlacesOf(const std::string& git_dir) {
  std::vector<KeptPlace> places = {GitDirPlace(git_dir)};
  if (std::optional<KeptPlace> state = StatePlace(git_dir)) places.push_back(std::move(*state));
  return places;
}

int64_t Now() {
  struct timespec now = {};
  (void)clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

// |message| as it can be shown and copied from a terminal: its line feeds
// and tabs as they are, anything else that could act on the terminal made
// harmless; a line feed at the end.
std::string ShownMessage(std::string_view message) {
  std::string shown;
  size_t start = 0;
  while (start <= message.size()) {
    size_t end = message.find_first_of("\n\t", start);
    if (end == std::string_view::npos) end = message.size();
    shown += SanitizeForDisplay(message.substr(start, end - start));
    if (end < message.size()) shown += message[end];
    start = end + 1;
  }
  if (shown.empty() || shown.back() != '\n') shown += '\n';
  return shown;
}

// The tail of a hint for a message kept at |path|: the command that commits
// it by hand, and that the next run recalls it.
std::string CommitBy(HowMade how, const std::string& path, bool edited) {
  return std::string(kKeptMessageCommitBy) + CommitByHand(how, ShownPath(path)) +
         std::string(edited ? kKeptMessageEnd : kKeptMessageEndNoRecall);
}

// Forgets of |kept| (newest first) what a commit holds (|head|, HEAD's
// message if it was read, or |committed|, the message just committed) and
// what is past the bound, on the disk too; what cannot be removed goes into
// |failures|.
void Forget(std::vector<KeptMessage>* kept, const std::optional<std::string>& head,
            std::optional<std::string_view> committed, std::vector<Failure>* failures) {
  int64_t now = Now();
  std::vector<KeptMessage> left;
  for (size_t i = 0; i < kept->size(); ++i) {
    const KeptMessage& message = (*kept)[i];
    bool held = (head && KeptMessageIsIn(message.text, *head, message.how)) ||
                (committed && KeptMessageIsIn(message.text, *committed, message.how));
    bool past = KeptPastTheBound(*kept, i, now);
    if (!held && !past) {
      left.push_back(message);
      continue;
    }
    if (Tracing())
      TraceLine() << "kept message " << Quoted{message.path} << ": "
                  << (held ? "the commit holds it" : "past the bound of kept messages");
    if (MaybeFailure removed = RemoveKeptMessage(message.path))
      failures->push_back(std::move(*removed));
  }
  *kept = std::move(left);
}

// |text| without control characters; whether it had any in |dropped|.
void DropControls(std::string* text, bool* dropped) {
  size_t count = 0;
  *text = WithoutControls(*text, &count);
  *dropped = *dropped || count > 0;
}
void DropControls(std::optional<std::string>* text, bool* dropped) {
  if (!*text) return;
  DropControls(&**text, dropped);
  if ((*text)->empty()) text->reset();  // an optional answer is never empty
}

}  // namespace

std::string ShownPath(std::string_view path) { return ShellWord(SanitizeForDisplay(path)); }

std::vector<KeptMessage> KeptMessagesOf(const std::string& git_dir) {
  std::vector<KeptMessage> all;
  for (const KeptPlace& place : PlacesOf(git_dir)) {
    std::vector<KeptMessage> kept = ReadKeptMessages(place);
    all.insert(all.end(), std::make_move_iterator(kept.begin()),
               std::make_move_iterator(kept.end()));
  }
  // Newest first across both places; one second apart is the best the
  // file times tell, and within a place the names keep their order.
  std::stable_sort(all.begin(), all.end(), [](const KeptMessage& a, const KeptMessage& b) {
    return a.kept_at > b.kept_at;
  });
  return all;
}

KeptOffer OfferKept(const std::string& git_dir) {
  KeptOffer offer;
  std::vector<KeptMessage> all = KeptMessagesOf(git_dir);
  // One kept by the hook, or committed by hand with the hint, may be in
  // HEAD by now: that one is not offered again.
  if (!all.empty()) {
    std::vector<Failure> not_removed;  // traced; offering goes on
    Forget(&all, HeadMessage(), std::nullopt, &not_removed);
  }
  const KeptMessage* newest = nullptr;
  bool dropped = false;
  for (const KeptMessage& kept : all) {
    std::optional<CommitAnswers> answers = ParseCommit(kept.text);
    if (Tracing())
      TraceLine() << "kept message " << Quoted{kept.path} << " (" << kept.text.size() << " bytes"
                  << (kept.how.amend ? ", an amendment" : "") << (kept.how.sign ? ", signed" : "")
                  << "): "
                  << (answers ? "offered, its answers recalled by Up"
                              : "not offered: not in tijiao's layout, so it has no answers to "
                                "recall");
    if (!answers) continue;
    if (!newest) newest = &kept;
    // Control characters in it (kept by an older tijiao, or written by
    // hand) are not recalled: Up would bring them back into the line, and
    // the message to git again.
    DropControls(&answers->Scope, &dropped);
    DropControls(&answers->Subject, &dropped);
    DropControls(&answers->Body, &dropped);
    DropControls(&answers->BreakingChange, &dropped);
    DropControls(&answers->Closes, &dropped);
    offer.answers.push_back(std::move(*answers));
  }
  if (!newest) return offer;
  std::string amend = newest->how.amend ? std::string(kRecallWasAmend) : std::string();
  if (offer.answers.size() == 1) {
    offer.line = std::string(kRecallOffered) + ShownPath(newest->path) + amend +
                 std::string(kRecallOfferedEnd);
  } else {
    offer.line = std::string(kRecallOfferedSeveral) + std::to_string(offer.answers.size()) +
                 std::string(kRecallOfferedSeveralNewest) + ShownPath(newest->path) + amend +
                 std::string(kRecallOfferedSeveralEnd);
  }
  if (dropped) offer.line += kRecallControlsDropped;
  return offer;
}

void KeepOrForget(const std::string& git_dir, std::string_view message, HowMade how, bool committed,
                  bool edited, Output& out, std::vector<Failure>* failures) {
  std::vector<KeptMessage> kept = KeptMessagesOf(git_dir);
  // HEAD is read only when there is something it could hold.
  std::optional<std::string> head;
  if (committed && !kept.empty()) head = HeadMessage();
  Forget(&kept, head, committed ? std::optional<std::string_view>(message) : std::nullopt,
         failures);
  if (committed) return;

  std::vector<Failure> not_kept;
  std::string path;
  for (const KeptPlace& place : PlacesOf(git_dir)) {
    MaybeFailure failure = KeepMessage(place, message, how, &path);
    if (Tracing())
      TraceLine() << "git refused the commit: the message (" << message.size() << " bytes) "
                  << (failure ? "could not be kept: " : "kept at ")
                  << Quoted{failure ? failure->text : path};
    if (!failure) break;
    not_kept.push_back(std::move(*failure));
    path.clear();
  }
  if (PlacesOf(git_dir).size() == 1 && not_kept.size() == 1)
    not_kept.push_back(Failure{"no state directory: neither XDG_STATE_HOME nor HOME is absolute"});

  if (not_kept.empty()) {
    out.Write(std::string(kKeptMessageAt) + ShownPath(path) + CommitBy(how, path, edited));
  } else if (!path.empty()) {
    out.Write(std::string(kKeptNotInGitDir) + SanitizeForDisplay(not_kept[0].text) +
              std::string(kKeptInStateDir) + ShownPath(path) + CommitBy(how, path, edited));
  } else {
    std::string reasons;
    for (const Failure& failure : not_kept)
      reasons += (reasons.empty() ? "" : "; ") + SanitizeForDisplay(failure.text);
    out.Write(std::string(kKeptNowhere) + reasons + std::string(kKeptNowhereEnd) +
              std::string(kKeptNowhereBegin) + ShownMessage(message) +
              std::string(kKeptNowhereFinish));
  }
}

void KeepAfterHookDialogue(const std::string& git_dir, std::string_view message) {
  HowMade how;
  how.hook = true;
  for (const KeptPlace& place : PlacesOf(git_dir)) {
    std::string path;
    MaybeFailure failure = KeepMessage(place, message, how, &path);
    if (Tracing())
      TraceLine() << "prepare-commit-msg: the message (" << message.size() << " bytes) "
                  << (failure ? "could not be kept: " : "kept, until a commit holds it, at ")
                  << Quoted{failure ? failure->text : path};
    if (!failure) return;
  }
}
