// Test helper standing in for git's executable: a script cannot see the
// argument zero it was started with, so this records it into
// $FAKE_GIT_LOG/argv0 and then runs the stand-in script $FAKE_GIT_SCRIPT with
// the same arguments.
//
// The one call it answers itself is the history of commit headers (a "log"
// among the arguments). tijiao gives that call a fraction of a second before
// it stops it and offers no suggestions, and on a busy machine a Python
// interpreter can take longer than that merely to start: the script's answer
// would then come too late for a test that expects suggestions. So the call is
// noted here, as the script notes the others (a line of $FAKE_GIT_LOG/calls
// holding the arguments as a Python list), with this process's id in
// $FAKE_GIT_LOG/log_pid; then it hangs for half a minute if $FAKE_GIT_HANG_LOG
// is set, or prints $FAKE_GIT_LOG_OUTPUT and succeeds.

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool WriteFile(const std::string& path, int flags, std::string_view data) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
  if (fd < 0) return false;
  bool written = WriteAll(fd, data);
  return close(fd) == 0 && written;
}

// |text| as a Python string literal, which the tests read back with eval().
std::string PythonLiteral(std::string_view text) {
  std::string literal = "'";
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\'' || c == '\\') {
      literal += '\\';
      literal += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      const char* hex = "0123456789abcdef";
      literal += "\\x";
      literal += hex[byte >> 4];
      literal += hex[byte & 0xf];
    } else {
      literal += c;
    }
  }
  return literal + "'";
}

bool IsHistoryCall(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "log") == 0) return true;
  }
  return false;
}

int AnswerHistoryCall(const std::string& log, int argc, char** argv) {
  std::string call = "[";
  for (int i = 1; i < argc; ++i) call += (i > 1 ? ", " : "") + PythonLiteral(argv[i]);
  call += "]\n";
  // The id appears whole or not at all: a test waits for it to be there.
  if (!WriteFile(log + "/calls", O_APPEND, call) ||
      !WriteFile(log + "/log_pid.new", O_TRUNC, std::to_string(getpid())) ||
      rename((log + "/log_pid.new").c_str(), (log + "/log_pid").c_str()) != 0)
    return 125;
  if (getenv("FAKE_GIT_HANG_LOG")) {
    unsigned int left = 30;
    while (left > 0) left = sleep(left);  // until tijiao stops it, or a signal ends it
    return 0;
  }
  const char* output = getenv("FAKE_GIT_LOG_OUTPUT");
  return WriteAll(1, output ? output : "") ? 0 : 125;
}

}  // namespace

int main(int argc, char** argv) {
  const char* log = getenv("FAKE_GIT_LOG");
  const char* script = getenv("FAKE_GIT_SCRIPT");
  if (!log || !script) return 125;
  if (!WriteFile(std::string(log) + "/argv0", O_TRUNC, argv[0])) return 125;
  if (IsHistoryCall(argc, argv)) return AnswerHistoryCall(log, argc, argv);
  execv(script, argv);
  return 126;
}
