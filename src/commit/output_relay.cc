#include "commit/output_relay.h"

#include <algorithm>

#include "base/utf8.h"

namespace {

// How far past the head a line may run for the head to end with it; a line
// longer than that is cut between two characters.
constexpr size_t kLongestLine = size_t{4} << 10;

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

size_t OutputRelay::Room() const {
  // Past the head, or with nobody reading, git is read as fast as it writes:
  // what is kept of it stays the same size.
  if (gone_ || in_tail_) return limits_.waiting;
  size_t waiting = ready_ - written_;
  return waiting < limits_.waiting ? limits_.waiting - waiting : 0;
}

void OutputRelay::Add(std::string_view bytes) {
  if (gone_) return;
  if (!for_terminal_) return AddShown(bytes);
  safe_bytes_.clear();
  safe_.Feed(bytes, &safe_bytes_);
  AddShown(safe_bytes_);
}

void OutputRelay::AddShown(std::string_view bytes) {
  if (in_tail_) {
    AddToTail(bytes);
    return;
  }
  trimmer_.Feed(bytes, &shown_);
  Release();
}

void OutputRelay::AddToTail(std::string_view bytes) {
  size_t before = tail_.size();
  trimmer_.Feed(bytes, &tail_);
  tail_total_ += tail_.size() - before;
  // Kept between |tail| and twice as many bytes: each byte is moved once at
  // most on its way out.
  if (tail_.size() <= 2 * limits_.tail) return;
  size_t out = tail_.size() - limits_.tail;
  // Counted from the first byte past the head: where |tail_| begins, and
  // where the white space at its end does.
  size_t first = tail_total_ - tail_.size();
  size_t run = tail_total_ - std::min(trimmer_.held(), tail_total_);
  if (run != run_start_ && run > first) {
    size_t from = run - std::min(limits_.tail, run - first);
    if (from < first + out) {
      before_run_.assign(tail_, from - first, run - from);
      run_start_ = run;
    }
  }
  tail_.erase(0, out);
}

void OutputRelay::Release() {
  // |shown_| starts at byte |shown_base_| of the trimmed output.
  const size_t kept_end = shown_.size() - trimmer_.held();
  const size_t head_end = limits_.head > shown_base_ ? limits_.head - shown_base_ : 0;
  size_t cut = std::string_view::npos;
  if (kept_end <= head_end) {
    ready_ = kept_end;
  } else {
    // The head ends with the line that reaches its end, unless that line
    // is too long.
    size_t from = std::max(ready_, head_end > 0 ? head_end - 1 : 0);
    size_t line_end = shown_.find('\n', from);
    size_t longest = head_end + kLongestLine;
    if (line_end != std::string::npos && line_end < std::min(kept_end, longest)) {
      cut = line_end + 1;
    } else if (kept_end >= longest) {
      cut = CodePointStartAtOrBefore(shown_, longest);
    } else {
      ready_ = std::max(ready_, head_end);
    }
  }
  // White space held back that grows past what may wait: the head ends
  // there, and the run is kept with the tail, where it may be dropped
  // without growing anything.
  if (cut == std::string_view::npos && trimmer_.held() > limits_.waiting) cut = ready_;
  if (cut != std::string_view::npos) {
    ready_ = std::max(ready_, cut);
    tail_.assign(shown_, ready_);
    tail_total_ = tail_.size();
    shown_.resize(ready_);
    in_tail_ = true;
  }
  if (ready_ > 0) head_ends_line_ = shown_[ready_ - 1] == '\n';
}

void OutputRelay::Consume(size_t n) {
  written_ += std::min(n, ready_ - written_);
  // Moved down only once it is most of the buffer: each byte is moved
  // once at most.
  if (written_ > 0 && written_ >= shown_.size() / 2) {
    shown_.erase(0, written_);
    shown_base_ += written_;
    ready_ -= written_;
    written_ = 0;
  }
}

void OutputRelay::Drop() {
  gone_ = true;
  shown_.clear();
  tail_.clear();
  before_run_.clear();
  written_ = ready_ = 0;
}

std::string OutputRelay::Finish(bool exited) {
  if (gone_) return std::string();
  if (for_terminal_) {
    safe_bytes_.clear();
    safe_.Finish(&safe_bytes_);
    AddShown(safe_bytes_);
  }
  std::string rest = FinishShown(exited);
  // Colours let through end with the output: the prompt after it, or the
  // shell's, is not drawn in a hook's red.
  if (safe_.coloured()) rest.insert(rest.ends_with('\n') ? rest.size() - 1 : rest.size(), "\x1b[m");
  return rest;
}

std::string OutputRelay::FinishShown(bool exited) {
  std::string rest;
  if (!in_tail_) {
    size_t dropped = trimmer_.Finish(&shown_);
    shown_.resize(shown_.size() - std::min(dropped, shown_.size()));
    rest.assign(shown_, written_);
    if (exited || trimmer_.started()) rest += '\n';
    return rest;
  }
  size_t before = tail_.size();
  size_t dropped = trimmer_.Finish(&tail_);
  tail_total_ += tail_.size() - before;
  // What is past the head once trimmed ends at |end|; of it, |tail| is the
  // end that is still here.
  const size_t end = tail_total_ - std::min(dropped, tail_total_);
  std::string_view tail;
  if (dropped <= tail_.size()) {
    tail = std::string_view(tail_).substr(0, tail_.size() - dropped);
  } else if (run_start_ == end) {
    tail = before_run_;
  }
  size_t left_out = end - tail.size();
  if (left_out > 0) {
    // The tail begins with a line, or at least with a character.
    size_t start = tail.size() > limits_.tail ? tail.size() - limits_.tail : 0;
    size_t line_start = tail.find('\n', start);
    if (line_start != std::string::npos && line_start + 1 < tail.size()) {
      start = line_start + 1;
    } else {
      for (int i = 0; i < 3 && start < tail.size() && IsContinuation(tail[start]); ++i) ++start;
    }
    tail.remove_prefix(start);
    left_out += start;
  }
  rest.assign(shown_, written_);
  if (left_out > 0) {
    if (!head_ends_line_) rest += '\n';
    rest += kOutputCutBefore;
    rest += std::to_string(left_out);
    rest += kOutputCutAfter;
  }
  rest += tail;
  if (!tail.empty() || left_out == 0) rest += '\n';
  return rest;
}
