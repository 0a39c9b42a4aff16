// Quoting any bytes gives text that reads back to exactly those bytes and
// shows nothing unprintable.

#include <stdint.h>
#include <stdlib.h>

#include "base/utf8.h"
#include "cli/quote.h"
#include "cli/unquote_test_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string quoted = Quote(input);

  std::optional<std::string> back = Unquote(quoted);
  if (!back || *back != input) abort();

  // What stands between the quotes is valid UTF-8 of printable code points.
  std::string_view rest = quoted;
  while (!rest.empty()) {
    uint32_t cp;
    size_t length = DecodeUtf8(rest, &cp);
    if (length == 0 || !IsPrintable(cp)) abort();
    rest.remove_prefix(length);
  }
  return 0;
}
