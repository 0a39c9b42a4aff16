// Prints each argument the C runtime split its command line into, as UTF-8,
// one per line between brackets: what CommandLineOf's test compares.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // "\n" as it is, not the text mode's "\r\n"
  for (int i = 1; i < argc; ++i) {
    char buffer[4096];
    int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, buffer, sizeof buffer, NULL, NULL);
    if (size <= 0) return 2;
    printf("[%s]\n", buffer);
  }
  return 0;
}
