#include "terminal/width_probe.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "base/utf8.h"
#include "terminal/terminal_reports.h"

namespace {

// How long the terminal may take to report where its cursor is.
constexpr long kCursorReportWaitMs = 100;

constexpr int kClusterMode = 2027;

// The most columns a terminal could give |cluster|: two for each code
// point, drawn one by one.
int WidestDrawing(std::string_view cluster) {
  int widest = 0;
  for (size_t at = 0; at < cluster.size(); widest += 2) {
    uint32_t code_point;
    size_t length = DecodeUtf8(cluster.substr(at), &code_point);
    at += length > 0 ? length : 1;
  }
  return widest;
}

long MillisecondsUntil(const struct timespec& deadline) {
  struct timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  return (deadline.tv_sec - now.tv_sec) * 1000L + (deadline.tv_nsec - now.tv_nsec) / 1000000L;
}

}  // namespace

WidthProbe MeasureWidths(int in, Output& out, const std::vector<std::string>& clusters, int cols,
                         TerminalWidths* widths, std::string* typed) {
  WidthProbe result;
  std::vector<const std::string*> asked;
  std::string probe;
  bool ask_mode = widths->cluster_mode == TerminalWidths::ClusterMode::kNotAsked;
  for (const std::string& cluster : clusters) {
    // Wrapped to the next row, the cluster would leave the cursor there
    // (or scroll the screen): the column reported would not be its width.
    if (WidestDrawing(cluster) >= cols) continue;
    probe.push_back('\r');
    probe.append(cluster);
    probe.append("\x1b[6n");
    asked.push_back(&cluster);
  }
  if (asked.empty()) return result;
  if (ask_mode) {
    // Asked only together with a width, so that nothing is asked of a
    // terminal before something uncertain is to be drawn on it.
    probe.insert(0, "\x1b[?2027$p");
    widths->cluster_mode = TerminalWidths::ClusterMode::kAsked;
  }
  struct timespec deadline;
  if (clock_gettime(CLOCK_MONOTONIC, &deadline) != 0) return result;
  out.Write(probe);
  result.asked = true;
  deadline.tv_nsec += kCursorReportWaitMs * 1000000L;
  deadline.tv_sec += deadline.tv_nsec / 1000000000L;
  deadline.tv_nsec %= 1000000000L;

  std::string input;
  size_t answered = 0;
  int mode = -1;
  while (answered < asked.size()) {
    long left_ms = MillisecondsUntil(deadline);
    if (left_ms <= 0) break;
    struct pollfd input_ready = {in, POLLIN, 0};
    int ready = poll(&input_ready, 1, static_cast<int>(left_ms));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char chunk[4096];
    ssize_t n = read(in, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // the editor's loop finds the end again
    input.append(chunk, static_cast<size_t>(n));
    // The terminal answers in the order it was asked: the mode first.
    if (ask_mode && mode < 0) mode = TakeModeReport(&input, kClusterMode);
    // Answers to an earlier question that came too late come first.
    TakeLateAnswers(&input, widths);
    for (CursorReport report; answered < asked.size();) {
      report = TakeCursorReport(&input);
      if (report.col == 0) break;
      const std::string& cluster = *asked[answered++];
      int width = report.col - 1;
      if (width <= WidestDrawing(cluster)) {
        widths->Measured(cluster, width);
      } else {
        widths->Unanswered(cluster);  // not at the row's start: no sense in it
      }
    }
  }
  for (size_t i = answered; i < asked.size(); ++i) widths->Unanswered(*asked[i]);
  widths->late_answers += static_cast<int>(asked.size() - answered);
  result.cluster_mode_available = mode == 2;
  typed->append(input);
  return result;
}

void TakeLateAnswers(std::string* input, TerminalWidths* widths) {
  while (widths->late_answers > 0 && TakeCursorReport(input).col > 0) --widths->late_answers;
}
