// Test helper standing in for git's executable: a script cannot see the
// argument zero it was started with, so this records it into
// $FAKE_GIT_LOG/argv0 and then runs the stand-in script $FAKE_GIT_SCRIPT with
// the same arguments.

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
  (void)argc;
  const char* log = getenv("FAKE_GIT_LOG");
  const char* script = getenv("FAKE_GIT_SCRIPT");
  if (!log || !script) return 125;
  std::string path = std::string(log) + "/argv0";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, argv[0], strlen(argv[0])) < 0) return 125;
  close(fd);
  execv(script, argv);
  return 126;
}
