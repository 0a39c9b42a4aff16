#include "base/trace.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "base/utf8.h"

namespace {

int trace_fd = -1;
bool trace_fd_owned = false;
pid_t trace_pid = 0;
struct timespec trace_started = {};

// Whether |code_point| (not a control) would reorder or break the line when
// shown: the bidirectional marks, embeddings, overrides and isolates, and
// the line and paragraph separators.
bool MovesText(uint32_t code_point) {
  return code_point == 0x061C || code_point == 0x200E || code_point == 0x200F ||
         (code_point >= 0x2028 && code_point <= 0x202E) ||
         (code_point >= 0x2066 && code_point <= 0x2069);
}

// |value| in hexadecimal, at least |digits| of them.
void AppendHex(unsigned value, int digits, std::string* out) {
  constexpr char kDigits[] = "0123456789abcdef";
  char text[8];
  int n = 0;
  do {
    text[n++] = kDigits[value & 0xf];
    value >>= 4;
  } while ((value != 0 || n < digits) && n < 8);
  while (n > 0) out->push_back(text[--n]);
}

// |value| (not negative) in decimal, at least |digits| of them.
void AppendDecimal(unsigned long long value, int digits, std::string* out) {
  char text[24];
  int n = 0;
  do {
    text[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while ((value != 0 || n < digits) && n < 24);
  while (n > 0) out->push_back(text[--n]);
}

// "YYYY-MM-DDTHH:MM:SS.uuuuuuZ" for |wall|. Worked out here rather than by
// gmtime(), whose time zone machinery would otherwise be linked into the
// program for this alone.
void AppendUtc(const struct timespec& wall, std::string* out) {
  long long days = wall.tv_sec / 86400, seconds = wall.tv_sec % 86400;
  // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
  days += 719468;
  long long era = (days >= 0 ? days : days - 146096) / 146097;
  long long day_of_era = days - era * 146097;
  long long year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  long long month_index = (5 * day_of_year + 2) / 153;  // from March
  long long day = day_of_year - (153 * month_index + 2) / 5 + 1;
  long long month = month_index < 10 ? month_index + 3 : month_index - 9;
  long long year = year_of_era + era * 400 + (month <= 2);
  AppendDecimal(year, 4, out);
  out->push_back('-');
  AppendDecimal(month, 2, out);
  out->push_back('-');
  AppendDecimal(day, 2, out);
  out->push_back('T');
  AppendDecimal(seconds / 3600, 2, out);
  out->push_back(':');
  AppendDecimal(seconds / 60 % 60, 2, out);
  out->push_back(':');
  AppendDecimal(seconds % 60, 2, out);
  out->push_back('.');
  AppendDecimal(wall.tv_nsec / 1000, 6, out);
  out->push_back('Z');
}

// Appends |text| to |out| with what could act on a terminal or break the
// line escaped; with |quoting|, the backslash and the double quote too.
void AppendEscaped(std::string_view text, bool quoting, std::string* out) {
  for (size_t at = 0; at < text.size();) {
    uint32_t code_point;
    size_t length = CodePointAt(text, at, &code_point);
    char byte = text[at];
    if (code_point == kNotUtf8) {
      out->append("\\x");
      AppendHex(static_cast<unsigned char>(byte), 2, out);
    } else if (quoting && (byte == '\\' || byte == '"')) {
      out->push_back('\\');
      out->push_back(byte);
    } else if (byte == '\n') {
      out->append("\\n");
    } else if (byte == '\t') {
      out->append("\\t");
    } else if (byte == '\r') {
      out->append("\\r");
    } else if (code_point < 0x80 && IsControl(code_point)) {
      out->append("\\x");
      AppendHex(code_point, 2, out);
    } else if (IsControl(code_point) || MovesText(code_point)) {
      out->append("\\u{");
      AppendHex(code_point, 4, out);
      out->push_back('}');
    } else {
      out->append(text.substr(at, length));
    }
    at += length;
  }
}

void Off() {
  if (trace_fd_owned) (void)close(trace_fd);
  trace_fd = -1;
  trace_fd_owned = false;
  trace_internal::state = -1;
}

// Opens |path| for appending: never as a controlling terminal, never held up
// by a FIFO nobody reads, and never on descriptors 0 to 2, where the run's
// own output (or a child's) would land in it if one of them was closed.
int OpenTraceFile(const char* path) {
  int fd;
  do {
    fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  if (fd <= STDERR_FILENO) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    (void)close(fd);  // the standard descriptor goes back to being closed
    if (moved < 0) return -1;
    fd = moved;
  }
  // Blocking from now on: a FIFO with a reader is written to as a file is.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    (void)close(fd);
    return -1;
  }
  return fd;
}

// Writes all of |line|. A reader that has gone (a FIFO, or standard error
// into a pipe) must not end the run with SIGPIPE: the signal is blocked for
// the write, and one that the write raised is taken back; one that was
// pending before is left pending.
bool WriteLine(std::string_view line) {
  sigset_t pipe_only, old_mask, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  if (sigprocmask(SIG_BLOCK, &pipe_only, &old_mask) != 0) return false;
  bool was_pending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  int error = 0;
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = write(trace_fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (error == EPIPE && !was_pending) {
    const struct timespec now = {0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  (void)sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  return error == 0;
}

}  // namespace

bool trace_internal::Start() {
  const char* value = getenv("TIJIAO_TRACE");
  std::string_view named = value ? value : "";
  if (named.empty() || named == "0") {
    state = -1;
    return false;
  }
  if (named == "1") {
    trace_fd = STDERR_FILENO;
    trace_fd_owned = false;
  } else {
    trace_fd = OpenTraceFile(value);
    trace_fd_owned = true;
    if (trace_fd < 0) {
      Off();
      return false;
    }
  }
  trace_pid = getpid();
  (void)clock_gettime(CLOCK_MONOTONIC, &trace_started);
  state = 1;
  return true;
}

void Trace(std::string_view text) {
  if (!Tracing()) return;
  struct timespec now, wall;
  (void)clock_gettime(CLOCK_MONOTONIC, &now);
  (void)clock_gettime(CLOCK_REALTIME, &wall);
  long long elapsed_us = (now.tv_sec - trace_started.tv_sec) * 1000000LL +
                         (now.tv_nsec - trace_started.tv_nsec) / 1000;
  std::string line;
  line.reserve(64 + text.size());
  AppendUtc(wall, &line);
  line += " tijiao[";
  AppendDecimal(static_cast<unsigned long long>(trace_pid), 1, &line);
  line += "] +";
  line += TraceMilliseconds(elapsed_us);
  line.push_back(' ');
  AppendEscaped(text, false, &line);
  line.push_back('\n');
  if (!WriteLine(line)) Off();
}

TraceLine::~TraceLine() { Trace(text_); }

TraceLine& TraceLine::operator<<(std::string_view text) {
  text_.append(text);
  return *this;
}

TraceLine& TraceLine::AppendNumber(bool negative, unsigned long long magnitude) {
  if (negative) text_.push_back('-');
  AppendDecimal(magnitude, 1, &text_);
  return *this;
}

TraceLine& TraceLine::operator<<(const Quoted& text) {
  text_ += TraceQuote(text.text, text.limit);
  return *this;
}

std::string TraceMilliseconds(long long microseconds) {
  std::string text;
  unsigned long long magnitude = static_cast<unsigned long long>(microseconds);
  if (microseconds < 0) {
    text.push_back('-');
    magnitude = 0 - magnitude;
  }
  AppendDecimal(magnitude / 1000, 1, &text);
  text.push_back('.');
  AppendDecimal(magnitude % 1000, 3, &text);
  return text + "ms";
}

std::string TraceQuote(std::string_view text, size_t limit) {
  std::string quoted = "\"";
  size_t shown = text.size() <= limit ? text.size() : CodePointStartAtOrBefore(text, limit);
  AppendEscaped(text.substr(0, shown), true, &quoted);
  quoted.push_back('"');
  if (shown < text.size()) quoted += "...(" + std::to_string(text.size() - shown) + " bytes more)";
  return quoted;
}

std::string TraceQuoteList(const std::vector<std::string>& list) {
  std::string quoted = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) quoted += ", ";
    quoted += TraceQuote(list[i]);
  }
  return quoted + "]";
}

std::string TraceQuoteList(int argc, const char* const* argv) {
  std::vector<std::string> list;
  for (int i = 0; i < argc && argv[i]; ++i) list.emplace_back(argv[i]);
  return TraceQuoteList(list);
}

void ResetTraceForTesting() {
  if (trace_fd_owned) (void)close(trace_fd);
  trace_fd = -1;
  trace_fd_owned = false;
  trace_internal::state = 0;
}
