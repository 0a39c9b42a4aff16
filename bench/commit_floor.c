/* The least any program that commits through git for someone else must
 * do, as the floor for the scripted commit's figure:
 *
 *   commit_floor GIT ARGS...
 *
 * reads standard input to its end, writes it to a new private file in
 * $TMPDIR (O_EXCL, 0600), runs GIT ARGS... -F FILE with posix_spawn and
 * waits for it, removes the file and exits with git's status. It asks
 * nothing, checks nothing and relays nothing: git's output goes where the
 * program's own goes. Linked statically, as tijiao is.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: commit_floor GIT ARGS...\n");
    return 2;
  }
  char input[1 << 16];
  size_t have = 0;
  for (;;) {
    ssize_t got = read(0, input + have, sizeof input - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += (size_t)got;
    if (have == sizeof input) break;
  }
  const char* dir = getenv("TMPDIR");
  char path[4096];
  snprintf(path, sizeof path, "%s/commit_floor_XXXXXX", dir && *dir ? dir : "/tmp");
  int fd = mkostemp(path, O_CLOEXEC);
  if (fd < 0) return 1;
  for (size_t done = 0; done < have;) {
    ssize_t put = write(fd, input + done, have - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return 1;
    done += (size_t)put;
  }
  close(fd);

  char** args = calloc((size_t)argc + 2, sizeof *args);
  if (!args) return 1;
  for (int i = 1; i < argc; i++) args[i - 1] = argv[i];
  args[argc - 1] = "-F";
  args[argc] = path;
  pid_t pid;
  int status = 1;
  if (posix_spawn(&pid, argv[1], NULL, NULL, args, environ) == 0) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  unlink(path);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
