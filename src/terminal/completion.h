#pragma once

#include <poll.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Candidates that come while the editor waits for keys (the scopes from a
// git run started beside the first prompt): a key is never kept waiting
// for them, and they are offered as they come.
class CandidateFeed {
 public:
  // Starts fetching them, unless that runs already or has said its last.
  // After Stop(), it starts anew.
  virtual void Start() = 0;
  // Stops fetching them (waited for long enough, or no longer needed);
  // what came is kept.
  virtual void Stop() = 0;
  // Whether more may still come now.
  virtual bool coming() const = 0;
  // Whether they are all there are (none, if none came): the fetching
  // ended by itself. Until then, a Stop() leaves a later Start() to try
  // again.
  virtual bool finished() const = 0;
  // Those that came, distinct, most recent first; while it runs the list
  // only grows at its end.
  virtual const std::vector<std::string>& candidates() const = 0;
  // What it waits on, each for POLLIN, appended to |fds|.
  virtual void AddWaits(std::vector<struct pollfd>* fds) const = 0;
  // Takes in what has come, without waiting.
  virtual void Take() = 0;

 protected:
  ~CandidateFeed() = default;
};

// How long an Up or a Tab waits for candidates still coming, keys going on
// meanwhile, before the fetching is stopped. The next Up or Tab asks again.
inline constexpr int kCandidateWaitMillis = 300;

// What the editor can offer for one answer.
struct Suggestions {
  // Gives the candidates, distinct, most recent first. Called at most once per answer,
  // and only when the user first asks for them (Up, Down or Tab), so that
  // nothing is done for them before then.
  std::vector<std::string> (*load)() = nullptr;
  // Up and Down (Ctrl-P, Ctrl-N) step through the candidates as through a
  // shell's history. Tab completes from them either way.
  bool history = false;
  // Instead of |load|: candidates that come while the editor waits.
  CandidateFeed* feed = nullptr;
  // Started once this answer's prompt is drawn, and read while it waits,
  // for a later answer's |feed| (the scopes, from the first prompt on).
  CandidateFeed* ahead = nullptr;
};

// The completion and history of one answer: what Tab and Up/Down (Ctrl-P,
// Ctrl-N) make of the line. It knows nothing of the terminal; the editor
// puts what it gives on the screen.
//
// Up steps back through the entries, newest first: the recalled answers (of
// the messages git refused before, the newest refusal first), if there are
// any, then the candidates if they are a history, each text once. Down steps forward
// again, down to the text that was typed before the first Up.
class Completion {
 public:
  // |suggestions| may be null (no candidates); |recalled| may be empty, and
  // an empty text in it is no entry.
  Completion(const Suggestions* suggestions, const std::vector<std::string_view>& recalled);

  // From now on the first Ups show |recalled| (known only once the editing
  // had started). Before any Up or Down.
  void Recall(const std::vector<std::string_view>& recalled);

  // Whether Tab completes here (otherwise a Tab is part of the answer).
  bool completes() const { return suggestions_ != nullptr; }
  // Where the candidates are still to come: null if they are all there
  // are (or come at once).
  CandidateFeed* coming() const {
    CandidateFeed* feed = suggestions_ ? suggestions_->feed : nullptr;
    return feed && !feed->finished() ? feed : nullptr;
  }

  // Up (|older|) or Down with |text| on the line: the entry to show
  // instead, or nothing if there is none further that way.
  std::optional<std::string> Step(bool older, std::string_view text);

  // What Tab does to |text| (the cursor's place aside).
  struct TabResult {
    // Some candidate starts with the text: the cursor goes to the line's end.
    bool matched = false;
    // The text grown to the candidates' longest common start, if longer.
    std::optional<std::string> completed;
    // For a second Tab in a row that completed nothing: every candidate
    // that starts with the text, for the editor to list.
    std::vector<std::string> list;
  };
  // |again|: the key before this one was a Tab too.
  TabResult Complete(std::string_view text, bool again);

 private:
  const std::vector<std::string>& Candidates();
  // Makes older_ from the candidates loaded.
  void ListOlder();
  // The history's entries up to |index| are known (the candidates loaded if
  // that needs them); false if there is no such entry.
  bool HasEntry(size_t index);
  const std::string& Entry(size_t index) const;

  const Suggestions* suggestions_;
  // Distinct and not empty, newest first.
  std::vector<std::string> recalled_;
  bool loaded_ = false;
  std::vector<std::string> candidates_;
  // The candidates as history entries: those that are a recalled text left
  // out, so that no Up shows the same text twice.
  std::vector<const std::string*> older_;
  int index_ = -1;     // -1: the text the user typed, not an entry
  std::string typed_;  // that text, while an entry is shown
};

// The row that lists |matches| below the line on a terminal |cols| wide: as
// many as one row holds, two spaces between them, then how many there are in
// all when not all fit. Each is made safe to show (a candidate may come from
// a repository's history, which may hold any bytes).
std::string CandidateRow(const std::vector<std::string>& matches, int cols);
