#include "terminal/terminal.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "base/plain_text.h"
#include "base/write_all.h"

namespace {

constexpr std::string_view kBracketedPasteOn = "\x1b[?2004h";
constexpr std::string_view kBracketedPasteOff = "\x1b[?2004l";
constexpr std::string_view kWholeClustersOn = "\x1b[?2027h";
constexpr std::string_view kWholeClustersOff = "\x1b[?2027l";
// The kitty keyboard protocol's flags, kept on a stack in the terminal:
// level 1 (disambiguate) pushed, and popped again.
constexpr std::string_view kKittyKeysPush = "\x1b[>1u";
constexpr std::string_view kKittyKeysPop = "\x1b[<u";

// What a signal handler needs to put the terminal back: set before
// |terminal_armed| is, read by the handler only while it is.
struct TerminalRecord {
  int fd;
  int out;
  bool whole_clusters;
  bool kitty_keys;
  struct termios modes;
};
TerminalRecord terminal_record;
volatile sig_atomic_t terminal_armed = 0;

// The dispositions the fatal-signal handlers replaced, to be put back.
struct sigaction replaced[NSIG];
bool handled[NSIG];

// Puts the terminal back as it was found, once; async-signal-safe.
void RestoreFromRecord() {
  if (!terminal_armed) return;
  terminal_armed = 0;
  if (terminal_record.out >= 0) {
    // Nothing more can be done should it fail: the process is ending.
    (void)!write(terminal_record.out, kBracketedPasteOff.data(), kBracketedPasteOff.size());
    if (terminal_record.whole_clusters)
      (void)!write(terminal_record.out, kWholeClustersOff.data(), kWholeClustersOff.size());
    if (terminal_record.kitty_keys)
      (void)!write(terminal_record.out, kKittyKeysPop.data(), kKittyKeysPop.size());
  }
  (void)tcsetattr(terminal_record.fd, TCSANOW, &terminal_record.modes);
}

// Signals raised by the instruction that faults: returning from the
// handler runs that instruction again.
bool IsFault(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL; }

extern "C" void RestoreTerminalAndEnd(int sig, siginfo_t* info, void*) {
  int saved_errno = errno;
  RestoreFromRecord();
  // The disposition found before (the default, unless a runtime such as a
  // sanitizer's had a handler of its own) takes it from here.
  (void)sigaction(sig, &replaced[sig], nullptr);
  handled[sig] = false;
  // A fault comes again once this returns. Anything else (sent by a
  // process, by the kernel for a limit, by abort()) is raised again: it is
  // blocked until this returns, and then ends the process.
  if (!IsFault(sig) || info->si_code <= 0) (void)raise(sig);
  errno = saved_errno;
}

// The signals whose default action ends the process, but for those the
// editor catches itself.
template <typename Each>
void ForEachFatalSignal(Each each) {
  static const int kFatal[] = {
      SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,    SIGUSR1, SIGSEGV, SIGUSR2,
      SIGPIPE,   SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
      SIGSTKFLT,
#endif
#ifdef SIGPWR
      SIGPWR,
#endif
  };
  for (int sig : kFatal) each(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) each(sig);
}

void HandleFatalSignals() {
  struct sigaction action = {};
  action.sa_sigaction = RestoreTerminalAndEnd;
  action.sa_flags = SA_SIGINFO;
  sigfillset(&action.sa_mask);
  ForEachFatalSignal([&](int sig) {
    if (handled[sig] || sig >= NSIG) return;
    struct sigaction old;
    if (sigaction(sig, &action, &old) != 0) return;  // this one is not for us to catch
    if (old.sa_handler == SIG_IGN && !(old.sa_flags & SA_SIGINFO)) {
      // The caller chose that it be ignored.
      (void)sigaction(sig, &old, nullptr);
      return;
    }
    replaced[sig] = old;
    handled[sig] = true;
  });
}

void PutBackFatalSignals() {
  ForEachFatalSignal([&](int sig) {
    if (sig >= NSIG || !handled[sig]) return;
    // What was there before could be set then; it can be set again.
    (void)sigaction(sig, &replaced[sig], nullptr);
    handled[sig] = false;
  });
}

// The value that decides LC_CTYPE: the first of these that is set and not
// empty, as setlocale() would take it.
const char* CtypeLocale(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* value : {lc_all, lc_ctype, lang}) {
    if (value && *value) return value;
  }
  return nullptr;
}

}  // namespace

bool EnvironmentAllowsEditing(const char* term, const char* lc_all, const char* lc_ctype,
                              const char* lang) {
  if (!term || !*term || std::string_view(term) == "dumb") return false;
  const char* locale = CtypeLocale(lc_all, lc_ctype, lang);
  if (!locale) return true;
  // language[_territory][.codeset][@modifier]; no codeset (C, POSIX, zh_CN)
  // names none, and UTF-8 is what the editor assumes then.
  std::string_view name = locale;
  name = name.substr(0, name.find('@'));
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return true;
  std::string codeset;
  for (char c : name.substr(dot + 1)) {
    if (c == '-' || c == '_') continue;
    codeset += AsciiLower(c);
  }
  return codeset == "utf8";
}

bool UseLineEditor(int in, int out) {
  return isatty(in) && isatty(out) &&
         EnvironmentAllowsEditing(getenv("TERM"), getenv("LC_ALL"), getenv("LC_CTYPE"),
                                  getenv("LANG"));
}

int TerminalWidth(int out, int in) {
  for (int fd : {out, in}) {
    struct winsize size;
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  }
  return 80;
}

int TerminalHeight(int out, int in) {
  for (int fd : {out, in}) {
    struct winsize size;
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
  }
  return 24;
}

bool RawMode::Save() {
  saved_ = tcgetattr(fd_, &original_) == 0;
  return saved_;
}

bool RawMode::Enter() {
  if (!saved_) return false;
  struct termios raw = original_;
  // Enter comes as CR and Ctrl-J as LF, both ending the answer; no byte is
  // changed or stripped on the way in.
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP);
  // Keys one at a time, not echoed, none taken by the terminal for itself
  // (Ctrl-V, Ctrl-O); ISIG stays, so Ctrl-C, Ctrl-\ and Ctrl-Z still signal.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSANOW: what was typed ahead stays to be read.
  while (tcsetattr(fd_, TCSANOW, &raw) != 0) {
    if (errno != EINTR) return false;
  }
  entered_ = true;
  kitty_pushed_ = kitty_keys_ && out_ >= 0;
  terminal_record = {fd_, out_, whole_clusters_, kitty_pushed_, original_};
  // The record is whole before a handler can see it armed.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  terminal_armed = 1;
  HandleFatalSignals();
  // A terminal that does not know the mode ignores it; a failed write is
  // the terminal gone, which the next read tells.
  if (out_ >= 0) (void)WriteAll(out_, kBracketedPasteOn);
  if (out_ >= 0 && whole_clusters_) (void)WriteAll(out_, kWholeClustersOn);
  if (kitty_pushed_) (void)WriteAll(out_, kKittyKeysPush);
  return true;
}

void RawMode::KeepClustersWhole() {
  if (whole_clusters_ || out_ < 0) return;
  whole_clusters_ = true;
  if (!entered_) return;
  terminal_armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  terminal_record.whole_clusters = true;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  terminal_armed = 1;
  (void)WriteAll(out_, kWholeClustersOn);  // as bracketed paste's
}

void RawMode::UseKittyKeys(bool on) {
  kitty_keys_ = on;
  if (!entered_ || out_ < 0 || kitty_pushed_ == on) return;
  // The handler's record changes while no handler can see it half done.
  terminal_armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (on) (void)WriteAll(out_, kKittyKeysPush);  // as bracketed paste's
  kitty_pushed_ = on;
  terminal_record.kitty_keys = on;
  if (!on) (void)WriteAll(out_, kKittyKeysPop);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  terminal_armed = 1;
}

int RawMode::SignalOf(unsigned char byte) const {
  if (!saved_ || !(original_.c_lflag & ISIG)) return 0;
  struct {
    int index;
    int sig;
  } const kSignalKeys[] = {{VINTR, SIGINT}, {VQUIT, SIGQUIT}, {VSUSP, SIGTSTP}};
  for (const auto& key : kSignalKeys) {
    cc_t c = original_.c_cc[key.index];
    if (c != _POSIX_VDISABLE && c == byte) return key.sig;
  }
  return 0;
}

bool RawMode::Restore() {
  if (!entered_) return true;
  entered_ = false;
  // Continued in the background after a stop, this process would be
  // stopped again for changing the modes (or, with TOSTOP, for writing),
  // unless SIGTTOU is blocked; putting the terminal back is wanted then too.
  sigset_t ttou, mask;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  bool blocked = sigprocmask(SIG_BLOCK, &ttou, &mask) == 0;
  if (out_ >= 0) (void)WriteAll(out_, kBracketedPasteOff);  // as above
  if (out_ >= 0 && whole_clusters_) (void)WriteAll(out_, kWholeClustersOff);
  if (kitty_pushed_) (void)WriteAll(out_, kKittyKeysPop);
  kitty_pushed_ = false;
  bool restored;
  while (!(restored = tcsetattr(fd_, TCSANOW, &original_) == 0) && errno == EINTR) {
  }
  if (blocked) (void)sigprocmask(SIG_SETMASK, &mask, nullptr);  // as it was a moment ago
  terminal_armed = 0;
  PutBackFatalSignals();
  return restored;
}

bool InForeground(int fd) {
  pid_t foreground = tcgetpgrp(fd);
  return foreground < 0 || foreground == getpgrp();
}
