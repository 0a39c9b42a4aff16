#pragma once

#include <string>
#include <string_view>

// What the line breaks of a pasted text become in the answer it goes into.
enum class PastedLineBreaks {
  kSpace,     // one space each: the answer stays one line (type, scope, subject)
  kLineFeed,  // a line feed each: the answer keeps its lines (body, breaking change, closes)
};

// |pasted| with each of its line breaks (CR LF, a lone CR, a lone LF: what
// terminals and the programs copied from send) made what |breaks| says.
// Everything else is kept byte for byte.
std::string ConvertLineBreaks(std::string_view pasted, PastedLineBreaks breaks);
