#include "questionnaire/console_reader.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

constinit ConsoleReader consoleReader{STDIN_FILENO};

bool ReadLine(ConsoleReader& reader, std::string* line) {
  line->clear();
  bool got_any = false;
  for (;;) {
    if (reader.start < reader.end) {
      got_any = true;
      const char* p = reader.buffer + reader.start;
      size_t available = reader.end - reader.start;
      if (const void* nl = memchr(p, '\n', available)) {
        size_t n = static_cast<size_t>(static_cast<const char*>(nl) - p) + 1;
        line->append(p, n);
        reader.start += n;
        return true;
      }
      line->append(p, available);
      reader.start = reader.end = 0;
    }
    ssize_t n = read(reader.fd, reader.buffer, sizeof reader.buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return got_any;
    reader.start = 0;
    reader.end = static_cast<size_t>(n);
  }
}
