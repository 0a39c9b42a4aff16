// The child that child_process_test.cc starts, one mode an argument list:
//   exit N            prints "out" and "err" on its two streams, exits N
//   flood N           writes N bytes to standard output and N to standard
//                     error, 4 KiB at a time, turn about
//   sleep             sleeps ten minutes
//   leave PROGRAM     starts PROGRAM sleep (inheriting standard output),
//                     prints its pid and exits 0 at once
//   handle HEX        prints whether the handle HEX is open here
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static void Put(HANDLE to, const char* text, DWORD size) {
  DWORD written = 0;
  while (size > 0 && WriteFile(to, text, size, &written, NULL)) {
    text += written;
    size -= written;
  }
}

int main(int argc, char** argv) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
  if (argc == 3 && strcmp(argv[1], "exit") == 0) {
    Put(out, "out", 3);
    Put(err, "err", 3);
    return atoi(argv[2]);
  }
  if (argc == 3 && strcmp(argv[1], "flood") == 0) {
    static char chunk[4096];
    long left = atol(argv[2]);
    memset(chunk, 'o', sizeof chunk);
    for (long written = 0; written < left; written += (long)sizeof chunk) {
      DWORD size = left - written < (long)sizeof chunk ? (DWORD)(left - written) : sizeof chunk;
      Put(out, chunk, size);
      Put(err, chunk, size);
    }
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "sleep") == 0) {
    Sleep(600000);
    return 0;
  }
  if (argc == 3 && strcmp(argv[1], "leave") == 0) {
    char line[MAX_PATH + 16];
    snprintf(line, sizeof line, "\"%s\" sleep", argv[2]);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(argv[2], line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process))
      return 2;
    char text[32];
    int size = snprintf(text, sizeof text, "%lu\n", process.dwProcessId);
    Put(out, text, (DWORD)size);
    return 0;
  }
  if (argc == 3 && strcmp(argv[1], "handle") == 0) {
    HANDLE handle = (HANDLE)(uintptr_t)strtoull(argv[2], NULL, 16);
    DWORD flags = 0;
    const char* said = GetHandleInformation(handle, &flags) ? "open" : "absent";
    Put(out, said, (DWORD)strlen(said));
    return 0;
  }
  return 100;
}
