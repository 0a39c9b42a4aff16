// The trace in the Windows program: not there yet (its file, its clock and
// its SIGPIPE guard are the Linux program's calls, not yet behind the
// platform layer). Asked for, it says once that it is missing rather than
// leave someone looking for lines that never come; the run is the same
// either way.

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "base/trace.h"
#include "base/write_all.h"

bool trace_internal::Start() {
  state = -1;
  const char* asked = getenv("TIJIAO_TRACE");
  if (asked && *asked && strcmp(asked, "0") != 0)
    (void)WriteAll(STDERR_FILENO,
                   "tijiao: 这个 Windows 版还没有 TIJIAO_TRACE 的跟踪记录\n"
                   "tijiao: TIJIAO_TRACE: no trace in this Windows build yet\n");
  return false;
}

// Never reached while the trace is off; here for the trace points' calls.
void Trace(std::string_view) {}
TraceLine::~TraceLine() = default;
TraceLine& TraceLine::operator<<(std::string_view) { return *this; }
TraceLine& TraceLine::operator<<(const Quoted&) { return *this; }
TraceLine& TraceLine::AppendNumber(bool, unsigned long long) { return *this; }
