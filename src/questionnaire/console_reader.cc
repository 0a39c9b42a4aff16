#include "questionnaire/console_reader.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

constinit ConsoleReader consoleReader{STDIN_FILENO};

namespace {
// A line that has grown this long is most likely a pasted text that goes on:
// from here it grows in steps large enough to be given whole huge pages,
// rather than through every doubling, each faulted in page by page.
constexpr size_t kLongLine = size_t{64} << 10;
constexpr size_t kLongLineStep = size_t{2} << 20;
}  // namespace

bool ReadLine(ConsoleReader& reader, std::string* line) {
  line->clear();
  bool got_any = false;
  if (reader.start < reader.end) {
    got_any = true;
    const char* p = reader.buffer + reader.start;
    size_t available = reader.end - reader.start;
    if (const void* nl = memchr(p, '\n', available)) {
      size_t n = static_cast<size_t>(static_cast<const char*>(nl) - p) + 1;
      line->assign(p, n);
      reader.start += n;
      return true;
    }
    line->assign(p, available);
  }
  reader.start = reader.end = 0;
  // Read a buffer's worth at a time straight onto the end of the line, so a
  // long answer is copied once, not once into the buffer and again out of
  // it. What follows the line feed goes back into the buffer: never more is
  // read ahead than a buffer holds.
  for (;;) {
    size_t old_size = line->size();
    if (old_size >= kLongLine && line->capacity() - old_size < sizeof reader.buffer)
      line->reserve(std::max(2 * line->capacity(), kLongLineStep));
    line->resize(old_size + sizeof reader.buffer);
    char* p = line->data() + old_size;
    ssize_t n = read(reader.fd, p, sizeof reader.buffer);
    if (n <= 0) {
      line->resize(old_size);
      if (n < 0 && errno == EINTR) continue;
      return got_any;
    }
    got_any = true;
    size_t got = static_cast<size_t>(n);
    if (const void* nl = memchr(p, '\n', got)) {
      size_t used = static_cast<size_t>(static_cast<const char*>(nl) - p) + 1;
      memcpy(reader.buffer, p + used, got - used);
      reader.end = got - used;
      line->resize(old_size + used);
      return true;
    }
    line->resize(old_size + got);
  }
}
