#include "platform/windows/command_line.h"

namespace {

void AppendQuoted(const std::wstring& argument, std::wstring* line) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    *line += argument;
    return;
  }
  *line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, each backslash is doubled and one more escapes the
    // quote; before anything else they mean themselves.
    line->append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    *line += c;
  }
  // Before the closing quote, doubled: they must not escape it.
  line->append(backslashes * 2, L'\\');
  *line += L'"';
}

}  // namespace

std::wstring CommandLineOf(const std::vector<std::wstring>& argv) {
  std::wstring line;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) line += L' ';
    if (i == 0)
      line += L'"' + argv[0] + L'"';
    else
      AppendQuoted(argv[i], &line);
  }
  return line;
}
