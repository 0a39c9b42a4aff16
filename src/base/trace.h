#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// What a run decided and why, one line for each decision, for whoever wants
// to know why tijiao did what it did: why the hook stepped aside, what git
// said, what the terminal answered, where a refused message went. Off unless
// TIJIAO_TRACE names where the lines go:
//
//   TIJIAO_TRACE=1      standard error
//   TIJIAO_TRACE=PATH   appended to the file PATH (created 0600 if it is not
//                       there; a relative PATH is taken from the directory
//                       the run starts in)
//   unset, "" or "0"    no trace
//
// Off, a trace point costs the test of one variable: the environment is read
// once, at the first point reached, and nothing else is done. A caller builds
// its line only under `if (Tracing())`.
//
// Each line is "YYYY-MM-DDTHH:MM:SS.uuuuuuZ tijiao[PID] +ELAPSEDms TEXT",
// elapsed from the run's first trace point, and goes out in one write() to a
// file opened O_APPEND: the lines of runs at once (git's two hooks, say)
// interleave whole. A trace that cannot be opened or written is dropped for
// the rest of the run, without a word: it never changes what the run does.
//
// Never traced: the answers and the message, which may be private. Their
// lengths and what was decided about them are.

namespace trace_internal {
// 0: TIJIAO_TRACE not looked at yet; 1: on; -1: off.
inline int state = 0;
// Reads TIJIAO_TRACE and, if it names a trace, opens it.
bool Start();
}  // namespace trace_internal

// Whether this run traces; the first call reads TIJIAO_TRACE and opens the
// file it names. Told to the compiler as unlikely, so that the code that
// builds the lines is laid out apart from the code that runs (in the
// functions' .cold parts).
inline bool Tracing() {
  return __builtin_expect(
      trace_internal::state > 0 || (trace_internal::state == 0 && trace_internal::Start()), 0);
}

// Text from outside, for a TraceLine: quoted as TraceQuote does.
struct Quoted {
  std::string_view text;
  size_t limit = 1024;
};

// One line of the trace, built piece by piece and written when it goes at
// the end of the statement: `if (Tracing()) TraceLine() << "pid " << pid;`.
// Each piece is appended by a call, so a trace point is a few calls in the
// function it stands in, not the inlined building of strings.
class TraceLine {
 public:
  TraceLine() = default;
  ~TraceLine();
  TraceLine(const TraceLine&) = delete;
  TraceLine& operator=(const TraceLine&) = delete;

  TraceLine& operator<<(std::string_view text);
  TraceLine& operator<<(const Quoted& text);
  template <std::integral Number>
  TraceLine& operator<<(Number number) {
    if constexpr (std::is_signed_v<Number>) {
      if (number < 0) return AppendNumber(true, 0ULL - static_cast<unsigned long long>(number));
    }
    return AppendNumber(false, static_cast<unsigned long long>(number));
  }

 private:
  TraceLine& AppendNumber(bool negative, unsigned long long magnitude);

  std::string text_;
};

// Writes |text| as one line of the trace, if Tracing(). A line feed or
// another control character in |text| is escaped as TraceQuote does, so the
// line stays one line; text from outside is better quoted first.
void Trace(std::string_view text);

// |text| from outside (a path, an argument, what git said) in double quotes,
// made safe to read in a trace: a backslash, a quote, a control character
// (C0, DEL, C1), a character that reorders or breaks lines (the bidirectional
// marks and overrides, U+2028, U+2029) and a byte that is not UTF-8 are
// escaped (\\, \", \n, \t, \r, \xNN, \u{NNNN}). Beyond |limit| bytes of
// |text|, the rest is counted, not shown.
std::string TraceQuote(std::string_view text, size_t limit = 1024);

// |microseconds| as "12.345ms".
std::string TraceMilliseconds(long long microseconds);

// An argument list as ["a", "b"], each quoted as TraceQuote does.
std::string TraceQuoteList(const std::vector<std::string>& list);
std::string TraceQuoteList(int argc, const char* const* argv);

// For tests: closes the trace and forgets it, so that the next Tracing()
// reads TIJIAO_TRACE again.
void ResetTraceForTesting();
