#include "terminal/width_probe.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "base/grapheme.h"
#include "base/trace.h"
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

// The time a terminal has to answer a request written now; false if the
// clock cannot be read (then nothing is asked).
bool AnswerDeadline(struct timespec* deadline) {
  if (clock_gettime(CLOCK_MONOTONIC, deadline) != 0) return false;
  deadline->tv_nsec += kCursorReportWaitMs * 1000000L;
  deadline->tv_sec += deadline->tv_nsec / 1000000000L;
  deadline->tv_nsec %= 1000000000L;
  return true;
}

// Waits until |in| has something or |deadline| has passed, and appends
// what one read brings to |input|. False once the time is up, or at the
// input's end or an error (the editor's loop finds those again).
bool ReadUntil(int in, const struct timespec& deadline, std::string* input) {
  for (;;) {
    long left_ms = MillisecondsUntil(deadline);
    if (left_ms <= 0) return false;
    struct pollfd input_ready = {in, POLLIN, 0};
    int ready = poll(&input_ready, 1, static_cast<int>(left_ms));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char chunk[4096];
    ssize_t n = read(in, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    input->append(chunk, static_cast<size_t>(n));
    return true;
  }
}

// Why a cluster was asked about, as the trace names it: the kind, never the
// characters, which are part of an answer.
const char* DoubtName(WidthDoubt doubt) {
  switch (doubt) {
    case WidthDoubt::kNone: return "certain";
    case WidthDoubt::kAmbiguous: return "ambiguous width";
    case WidthDoubt::kEmojiPresentation: return "emoji with U+FE0F";
    case WidthDoubt::kEmojiModifier: return "emoji with a skin tone";
    case WidthDoubt::kJoined: return "joined by ZWJ";
    case WidthDoubt::kFlag: return "flag";
    case WidthDoubt::kHangulJamo: return "Hangul jamo";
    case WidthDoubt::kMarks: return "with marks";
  }
  return "?";
}

}  // namespace

namespace {

// What the terminal answered to a request for |reports| cursor position
// reports, and for the state of |mode| if that is not 0.
struct Answers {
  bool written = false;
  std::vector<CursorReport> reports;  // in the order asked; fewer if not all came
  int mode = -1;                      // as TakeModeReport gives it
  int kind = -1;                      // as TakeTerminalKind gives it, and its version
  int version = -1;
};

// Writes |request| to the terminal and reads its answers from |in| for
// 100 ms at most: what is read meanwhile that is no answer (keys typed) is
// appended to |typed|, in order; the reports that do not come in time are
// counted in |widths| as late. |kind|: the request asks which kind of
// terminal it is too.
Answers Ask(int in, Output& out, std::string_view request, size_t reports, int mode, bool kind,
            TerminalWidths* widths, std::string* typed) {
  Answers answers;
  struct timespec deadline;
  if (!AnswerDeadline(&deadline)) return answers;
  out.Write(request);
  answers.written = true;

  std::string input;
  while (answers.reports.size() < reports && ReadUntil(in, deadline, &input)) {
    // The terminal answers in the order it was asked: the mode first.
    if (mode != 0 && answers.mode < 0) answers.mode = TakeModeReport(&input, mode);
    if (kind && answers.kind < 0) answers.kind = TakeTerminalKind(&input, &answers.version);
    // Answers to an earlier question that came too late come first.
    TakeLateAnswers(&input, widths);
    while (answers.reports.size() < reports) {
      CursorReport report = TakeCursorReport(&input);
      if (report.col == 0) break;
      answers.reports.push_back(report);
    }
  }
  widths->late_answers += static_cast<int>(reports - answers.reports.size());
  typed->append(input);
  return answers;
}

// What the terminal said of each cluster asked about, as MeasureWidths took
// it: a width that makes sense, or none.
void TraceProbe(int cols, size_t clusters, const std::vector<const std::string*>& asked,
                const Answers& answers, bool ask_mode) {
  TraceLine line;
  line << "width probe, " << cols << " columns, " << asked.size() << " clusters ("
       << clusters - asked.size() << " too wide to ask): ";
  for (size_t i = 0; i < asked.size(); ++i) {
    const std::string& cluster = *asked[i];
    line << (i ? "; " : "") << DoubtName(DoubtAbout(cluster)) << ": utf8proc "
         << ClusterWidth(cluster) << ", terminal ";
    int width = i < answers.reports.size() ? answers.reports[i].col - 1 : -1;
    if (width >= 0 && width <= WidestDrawing(cluster))
      line << width;
    else if (i < answers.reports.size())
      line << "answered no width (column " << width + 1 << ")";
    else
      line << "no answer in 100 ms";
  }
  static constexpr const char* kModeStates[] = {"unknown to it", "on", "off, can be turned on",
                                                "always on", "always off"};
  if (ask_mode)
    line << "; clusters kept whole (mode 2027): "
         << (answers.mode >= 0 && answers.mode <= 4 ? kModeStates[answers.mode] : "no answer");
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
  Answers answers =
      Ask(in, out, probe, asked.size(), ask_mode ? kClusterMode : 0, false, widths, typed);
  result.asked = answers.written;
  if (!answers.written) return result;
  if (!answers.reports.empty()) result.row = answers.reports[0].row;
  for (size_t i = 0; i < asked.size(); ++i) {
    const std::string& cluster = *asked[i];
    int width = i < answers.reports.size() ? answers.reports[i].col - 1 : -1;
    if (width >= 0 && width <= WidestDrawing(cluster)) {
      widths->Measured(cluster, width);
    } else {
      // Not answered in time, or not at the row's start: no sense in it.
      widths->Unanswered(cluster);
    }
  }
  result.cluster_mode_available = answers.mode == 2;
  if (Tracing()) TraceProbe(cols, clusters.size(), asked, answers, ask_mode);
  return result;
}

CursorReport AskCursorPosition(int in, Output& out, TerminalWidths* widths, std::string* typed,
                               int* kind, int* version) {
  Answers answers =
      Ask(in, out, kind ? "\x1b[>c\x1b[6n" : "\x1b[6n", 1, 0, kind != nullptr, widths, typed);
  if (kind) {
    *kind = answers.kind;
    *version = answers.version;
  }
  return answers.reports.empty() ? CursorReport{} : answers.reports[0];
}

void TakeLateAnswers(std::string* input, TerminalWidths* widths) {
  while (widths->late_answers > 0 && TakeCursorReport(input).col > 0) --widths->late_answers;
}

bool AskKittyKeyboard(int in, Output& out, std::string* typed) {
  struct timespec deadline;
  if (!AnswerDeadline(&deadline)) return false;
  out.Write("\x1b[?u\x1b[c");
  std::string input;
  bool flags = false, attributes = false;
  while (!attributes && ReadUntil(in, deadline, &input)) {
    // In the order asked: flags that come after the attributes answer
    // something else.
    if (!flags) flags = TakeKittyFlagsReport(&input) >= 0;
    attributes = TakeDeviceAttributesReport(&input);
  }
  // Answers that come too late are sequences no key sends, which the
  // decoder skips whole.
  typed->append(input);
  if (Tracing())
    TraceLine() << "kitty keyboard protocol: "
                << (flags ? "spoken (its flags reported): pushed where answers take line breaks"
                    : attributes ? "not spoken (the attributes came alone)"
                                 : "no answer in 100 ms: taken as not spoken");
  return flags;
}
