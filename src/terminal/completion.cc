/*
 * Turns recalled answers and candidates into Up/Down history and Tab completion for one answer.
 * Candidates come either from a loader called at most once or from a CandidateFeed, which is
 * re-read whenever its list has grown. older_ points into candidates_, leaving out recalled texts,
 * and is rebuilt after every change to candidates_. Step moves index_ over recalled texts first,
 * then older_. CandidateRow fits the matches into one terminal row.
 */
#include "terminal/completion.h"

#include <limits.h>

#include <algorithm>

#include "base/display_text.h"
#include "base/plain_text.h"
#include "terminal/screen.h"

namespace {

// The width of |text| on one unbounded row.
int DisplayWidth(std::string_view text) { return PositionOf(text, text.size(), INT_MAX).col; }

}  // namespace

Completion::Completion(const Suggestions* suggestions,
                       const std::vector<std::string_view>& recalled)
    : suggestions_(suggestions) {
  Recall(recalled);
}

void Completion::Recall(const std::vector<std::string_view>& recalled) {
  recalled_.clear();
  for (std::string_view text : recalled) {
    // An empty text, or a text already kept, is skipped. {"parser", "", "lexer", "parser"} becomes
    // {"parser", "lexer"}.
    if (!text.empty() && std::find(recalled_.begin(), recalled_.end(), text) == recalled_.end())
      recalled_.emplace_back(text);
  }
  ListOlder();
}

void Completion::ListOlder() {
  older_.clear();
  if (!suggestions_ || !suggestions_->history) return;
  // The pointers go into candidates_, so each reassignment of candidates_ must be followed by this
  // rebuild, or older_ would point at freed strings.
  for (const std::string& candidate : candidates_)
    if (std::find(recalled_.begin(), recalled_.end(), candidate) == recalled_.end())
      older_.push_back(&candidate);
}

const std::vector<std::string>& Completion::Candidates() {
  if (CandidateFeed* feed = suggestions_ ? suggestions_->feed : nullptr) {
    // Those that came since: the list only grows at its end.
    if (feed->candidates().size() != candidates_.size()) {
      // Only the size is compared, since a feed's list only grows at its end.
      candidates_ = feed->candidates();
      ListOlder();
    }
    return candidates_;
  }
  // loaded_ is set even when there is no loader, so load runs at most once.
  if (loaded_) return candidates_;
  if (suggestions_ && suggestions_->load) candidates_ = suggestions_->load();
  ListOlder();
  loaded_ = true;
  return candidates_;
}

bool Completion::HasEntry(size_t index) {
  size_t recalled = recalled_.size();
  if (index < recalled) return true;
  // Only now, past the recalled texts, are the candidates needed.
  if (suggestions_ && suggestions_->history) Candidates();
  // With 2 recalled texts and 3 older entries, index 4 gives 4 - 2 = 2 < 3, so the entry exists.
  return index - recalled < older_.size();
}

const std::string& Completion::Entry(size_t index) const {
  if (index < recalled_.size()) return recalled_[index];
  return *older_[index - recalled_.size()];
}

std::optional<std::string> Completion::Step(bool older, std::string_view text) {
  if (older) {
    size_t next = index_ < 0 ? 0 : static_cast<size_t>(index_) + 1;
    if (!HasEntry(next)) return std::nullopt;
    // The typed line is saved only when leaving it, so Down past entry 0 can give it back.
    if (index_ < 0) typed_ = text;
    index_ = static_cast<int>(next);
    return Entry(next);
  }
  if (index_ < 0) return std::nullopt;
  --index_;
  return index_ < 0 ? typed_ : Entry(static_cast<size_t>(index_));
}

Completion::TabResult Completion::Complete(std::string_view text, bool again) {
  TabResult result;
  std::vector<const std::string*> matches;
  for (const std::string& candidate : Candidates()) {
    // When the candidate is shorter than text, the compare covers the whole candidate and fails.
    // This is a prefix test.
    if (candidate.compare(0, text.size(), text) == 0) matches.push_back(&candidate);
  }
  if (matches.empty()) return result;
  result.matched = true;
  size_t common = matches[0]->size();
  for (const std::string* match : matches)
    common = std::min(common, CommonPrefix(*matches[0], *match));
  // For "f" against "feat" and "fix", common is 1, no longer than the text, so nothing is
  // completed. A second Tab lists both instead.
  if (common > text.size()) {
    result.completed = matches[0]->substr(0, common);
    return result;
  }
  if (again && matches.size() > 1) {
    for (const std::string* match : matches) result.list.push_back(*match);
  }
  return result;
}

std::string CandidateRow(const std::vector<std::string>& matches, int cols) {
  std::string list;
  int width = 0;
  size_t shown = 0;
  std::string count = " … 共 " + std::to_string(matches.size()) + " 个";
  int count_width = DisplayWidth(count);
  for (const std::string& match : matches) {
    // Written as it is, a candidate could colour the screen, set the
    // window's title or the clipboard.
    std::string safe = SanitizeForDisplay(match);
    int w = DisplayWidth(safe) + (shown ? 2 : 0);
    bool last = shown + 1 == matches.size();
    // Room for the count is kept unless this is the last match. Using >= leaves the row's last
    // column unused.
    if (width + w + (last ? 0 : count_width) >= cols) break;
    if (shown) list += "  ";
    list += safe;
    width += w;
    ++shown;
  }
  if (shown < matches.size()) list += count;
  return list;
}
