#include "terminal/terminal.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace {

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
    codeset += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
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
  return true;
}

bool RawMode::Restore() {
  if (!entered_) return true;
  entered_ = false;
  while (tcsetattr(fd_, TCSANOW, &original_) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}
