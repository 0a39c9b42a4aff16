/* Times programs the same way, alternating them, for the benchmarks.
 *
 *   spawn_timer [options] RUNS -- PROGRAM_A ARGS... -- PROGRAM_B ARGS...
 *
 * Starts A and B alternately RUNS times each with posix_spawn and waits for
 * each, timing from just before the spawn to the end of waitpid. Standard
 * input comes from --stdin FILE (default /dev/null); standard output and
 * error go to /dev/null, or A's standard output to --stdout-a FILE (made
 * anew for every run). With --pty TEXT, standard input, output and error
 * are instead a new pseudo-terminal, and the time taken is until TEXT has
 * appeared on it (the child is then killed). With --session, the program
 * leads a new session on that pseudo-terminal, which is its controlling
 * terminal (as a terminal emulator starts a shell), and without --pty the
 * time taken is until it has ended; with --leader NAME as well, a process
 * named NAME leads the session and runs the program, waiting for it (as git
 * on a pseudo-terminal of its own runs its hooks).
 *
 * With --pty, --linger MS waits that long after TEXT before the child is
 * killed, and --keys KEYS then types KEYS on the terminal and waits for
 * --until TEXT2 (as a person answering a first question); the time taken
 * is still until TEXT.
 *
 * Prints one line per run: "a NANOSECONDS" or "b NANOSECONDS", and for each
 * run the peak resident memory as "rss_a KIB" / "rss_b KIB" and the CPU
 * time (user and system, of the program and the children it waited for) as
 * "cpu_a NANOSECONDS" / "cpu_b NANOSECONDS".
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static const char* stdin_path = "/dev/null";
static const char* pty_text = NULL;
static const char* stdout_a = NULL;
static int new_session = 0;
static const char* leader_name = NULL;
static int linger_ms = 0;
static const char* then_keys = NULL;
static const char* until_text = NULL;

/* Reads |master| until |text| has appeared on it. */
static void wait_for_text(int master, const char* text) {
  size_t want = strlen(text), have = 0, cap = want + 65536;
  char* seen = malloc(cap);
  while (1) {
    ssize_t n = read(master, seen + have, cap - have - 1);
    if (n <= 0) {
      fprintf(stderr, "pty closed before the text appeared\n");
      exit(2);
    }
    have += (size_t)n;
    seen[have] = 0;
    if (memmem(seen, have, text, want)) break;
    if (have + 1 >= cap) {
      fprintf(stderr, "too much output before the text\n");
      exit(2);
    }
  }
  free(seen);
}

/* The time from |start| until the child |pid| (running |program|) is done
   with: with --pty, until the text has appeared on |master| (the child is
   then killed); else until it has exited, which must be with status 0.
   Reaps it and sets *rss_kib to its peak resident memory. */
static long long time_child(const char* program, pid_t pid, int master, long long start,
                            long* rss_kib, long long* cpu_ns) {
  long long end = 0;
  if (pty_text) {
    wait_for_text(master, pty_text);
    end = now_ns();
    if (linger_ms) {
      struct timespec pause = {linger_ms / 1000, (long)(linger_ms % 1000) * 1000000L};
      nanosleep(&pause, NULL);
    }
    if (then_keys) {
      if (write(master, then_keys, strlen(then_keys)) < 0) {
        perror("write keys");
        exit(2);
      }
      if (until_text) wait_for_text(master, until_text);
    }
    kill(pid, SIGKILL);
  }
  int status;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) {
    perror("wait4");
    exit(2);
  }
  if (!pty_text) {
    end = now_ns();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "%s did not exit with status 0\n", program);
      exit(2);
    }
  }
  *rss_kib = usage.ru_maxrss;
  *cpu_ns = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000000LL +
            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1000LL;
  return end - start;
}

/* Runs argv once in a session of its own (see --session); returns elapsed
   nanoseconds and sets *rss_kib and *cpu_ns. */
static long long run_in_session(char** argv, long* rss_kib, long long* cpu_ns) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) || unlockpt(master)) {
    perror("pty");
    exit(2);
  }
  const char* slave = ptsname(master);
  long long start = now_ns();
  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    exit(2);
  }
  if (pid == 0) {
    /* The first terminal a session leader opens becomes its controlling one. */
    int fd = setsid() < 0 ? -1 : open(slave, O_RDWR);
    if (fd < 0 || dup2(fd, 0) < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(126);
    if (fd > 2) close(fd);
    if (leader_name) {
      pid_t child;
      int status;
      if (prctl(PR_SET_NAME, leader_name, 0, 0, 0) != 0 ||
          posix_spawn(&child, argv[0], NULL, NULL, argv, environ) != 0 ||
          waitpid(child, &status, 0) < 0)
        _exit(127);
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128);
    }
    execve(argv[0], argv, environ);
    _exit(127);
  }
  if (!pty_text) {
    /* What it writes is read, so that it never waits on a full terminal;
       the read fails once every holder of the terminal has closed it. */
    char sink[4096];
    while (read(master, sink, sizeof sink) > 0) {
    }
  }
  long long elapsed = time_child(argv[0], pid, master, start, rss_kib, cpu_ns);
  close(master);
  return elapsed;
}

/* Runs argv once; returns elapsed nanoseconds and sets *rss_kib and *cpu_ns. */
static long long run_once(char** argv, const char* stdout_path, long* rss_kib, long long* cpu_ns) {
  if (new_session) return run_in_session(argv, rss_kib, cpu_ns);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int master = -1;
  if (pty_text) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) || unlockpt(master)) {
      perror("pty");
      exit(2);
    }
    const char* slave = ptsname(master);
    posix_spawn_file_actions_addopen(&actions, 0, slave, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, stdin_path, O_RDONLY, 0);
    if (stdout_path)
      posix_spawn_file_actions_addopen(&actions, 1, stdout_path, O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    else
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid;
  long long start = now_ns();
  if (posix_spawn(&pid, argv[0], &actions, NULL, argv, environ) != 0) {
    perror(argv[0]);
    exit(2);
  }
  long long elapsed = time_child(argv[0], pid, master, start, rss_kib, cpu_ns);
  if (master >= 0) close(master);
  posix_spawn_file_actions_destroy(&actions);
  return elapsed;
}

int main(int argc, char** argv) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-' && argv[i][2]; i += 2) {
    if (!strcmp(argv[i], "--session")) {
      new_session = 1;
      i--; /* takes no value */
    } else if (!strcmp(argv[i], "--leader")) {
      new_session = 1;
      leader_name = argv[i + 1];
    } else if (!strcmp(argv[i], "--stdin"))
      stdin_path = argv[i + 1];
    else if (!strcmp(argv[i], "--pty"))
      pty_text = argv[i + 1];
    else if (!strcmp(argv[i], "--stdout-a"))
      stdout_a = argv[i + 1];
    else if (!strcmp(argv[i], "--linger"))
      linger_ms = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "--keys"))
      then_keys = argv[i + 1];
    else if (!strcmp(argv[i], "--until"))
      until_text = argv[i + 1];
    else {
      fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (i + 2 >= argc) {
    fprintf(stderr, "usage: see the comment at the top\n");
    return 2;
  }
  int runs = atoi(argv[i++]);
  if (strcmp(argv[i++], "--")) return 2;
  char** a = &argv[i];
  while (i < argc && strcmp(argv[i], "--")) i++;
  if (i >= argc) return 2;
  argv[i++] = NULL;
  char** b = &argv[i];
  if (!b[0]) return 2;
  for (int r = 0; r < runs; r++) {
    /* Alternate which goes first, so neither always runs on a warm cache. */
    for (int k = 0; k < 2; k++) {
      int which = (r + k) % 2;
      long rss;
      long long cpu;
      long long ns = run_once(which ? b : a, which ? NULL : stdout_a, &rss, &cpu);
      const char* name = which ? "b" : "a";
      printf("%s %lld\nrss_%s %ld\ncpu_%s %lld\n", name, ns, name, rss, name, cpu);
    }
  }
  return 0;
}
