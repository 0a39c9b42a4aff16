/*
 * Copies pasted text byte for byte, turning each CR LF pair, lone CR and lone LF into one line
 * feed or one space, as |breaks| says.
 */
#include "terminal/pasted_text.h"

std::string ConvertLineBreaks(std::string_view pasted, PastedLineBreaks breaks) {
  const char line_break = breaks == PastedLineBreaks::kLineFeed ? '\n' : ' ';
  std::string converted;
  converted.reserve(pasted.size());
  for (size_t i = 0; i < pasted.size(); ++i) {
    char c = pasted[i];
    // Only CR followed by LF is merged; LF followed by CR stays two breaks.
    if (c == '\r') {
      if (i + 1 < pasted.size() && pasted[i + 1] == '\n') ++i;  // CR LF is one break
      converted += line_break;
    } else if (c == '\n') {
      converted += line_break;
    } else {
      converted += c;
    }
  }
  return converted;
}
