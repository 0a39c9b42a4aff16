#include "commit/commit_log_reader.h"

namespace {

constexpr std::string_view kIdPrefix = "commit ";
// "commit " and the longest id (SHA-256: 64 digits): a line longer than
// that is not rev-list's.
constexpr size_t kLongestIdLine = 7 + 64;

bool IsObjectId(std::string_view id) {
  if (id.size() != 40 && id.size() != 64) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

MaybeFailure CommitLogReader::Broken(std::string_view why) {
  state_ = State::kBroken;
  return Failure{"git rev-list: " + std::string(why) + " after " + std::to_string(count_) +
                 " commits"};
}

MaybeFailure CommitLogReader::Feed(std::string_view bytes) {
  if (state_ == State::kBroken) return Failure{"git rev-list: its output was not understood"};
  size_t at = 0;
  while (at < bytes.size()) {
    switch (state_) {
      case State::kIdLine: {
        size_t end = bytes.find('\n', at);
        std::string_view part = bytes.substr(at, end == std::string_view::npos ? end : end - at);
        if (id_line_.size() + part.size() > kLongestIdLine) return Broken("a line that is no id");
        id_line_ += part;
        if (end == std::string_view::npos) return std::nullopt;
        at = end + 1;
        std::string_view line = id_line_;
        if (!line.starts_with(kIdPrefix) || !IsObjectId(line.substr(kIdPrefix.size())))
          return Broken("a line that is no id");
        commit_.id.assign(line.substr(kIdPrefix.size()));
        commit_.message_start.clear();
        id_line_.clear();
        line_feeds_ = 0;
        state_ = State::kMessage;
        break;
      }
      case State::kMessage: {
        // Up to the second line feed, or the NUL, whichever comes first.
        size_t end = at;
        while (end < bytes.size() && bytes[end] != '\0' && line_feeds_ < 2)
          if (bytes[end++] == '\n') ++line_feeds_;
        commit_.message_start.append(bytes.substr(at, end - at));
        at = end;
        if (line_feeds_ == 2) state_ = State::kMessageRest;
        if (at < bytes.size() && bytes[at] == '\0') {
          ++at;
          state_ = State::kEntryEnd;
        }
        break;
      }
      case State::kMessageRest: {
        size_t nul = bytes.find('\0', at);
        if (nul == std::string_view::npos) return std::nullopt;
        at = nul + 1;
        state_ = State::kEntryEnd;
        break;
      }
      case State::kEntryEnd:
        if (bytes[at] != '\n') return Broken("an entry that does not end as it should");
        ++at;
        ++count_;
        take_(commit_);
        state_ = State::kIdLine;
        break;
      case State::kBroken: return Failure{"git rev-list: its output was not understood"};
    }
  }
  return std::nullopt;
}

MaybeFailure CommitLogReader::Finish() const {
  if (state_ == State::kIdLine && id_line_.empty()) return std::nullopt;
  return Failure{"git rev-list: its output ended inside the entry of a commit, after " +
                 std::to_string(count_) + " commits"};
}
