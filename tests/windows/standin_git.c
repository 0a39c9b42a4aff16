/* A stand-in for git, built for Linux and for Windows alike, so that the
 * commit-msg check's reads of git can be compared between the two programs:
 * `git config ...` prints the bytes of $STANDIN_GIT_DIR/config, `git
 * cat-file ...` those of $STANDIN_GIT_DIR/head, and exits 0; where that file
 * is missing (or for any other command) it prints nothing and exits 1, as
 * git does when no setting matches. Each run appends its arguments, one a
 * line, and a line "--" to $STANDIN_GIT_DIR/calls. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  const char* dir = getenv("STANDIN_GIT_DIR");
  if (!dir) return 127;
  char path[4096];
  snprintf(path, sizeof path, "%s/calls", dir);
  FILE* calls = fopen(path, "ab");
  if (!calls) return 126;
  for (int i = 1; i < argc; ++i) fprintf(calls, "%s\n", argv[i]);
  fputs("--\n", calls);
  fclose(calls);
  const char* answer = argc < 2                           ? NULL
                       : strcmp(argv[1], "config") == 0   ? "config"
                       : strcmp(argv[1], "cat-file") == 0 ? "head"
                                                          : NULL;
  if (!answer) return 1;
  snprintf(path, sizeof path, "%s/%s", dir, answer);
  FILE* in = fopen(path, "rb");
  if (!in) return 1;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, got, stdout);
  fclose(in);
  return 0;
}
