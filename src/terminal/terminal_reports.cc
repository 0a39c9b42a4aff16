/*
 * Picks the terminal's replies out of the bytes read from it, leaving the typed keys around them
 * in order. Each Take function looks for its introducer (ESC [, ESC [ ? or ESC [ >), reads
 * semicolon-separated decimals with ReadNumber and checks the final byte. On a whole match it
 * erases exactly that span; otherwise it tries the next introducer, so a reply cut short stays in
 * the buffer. TakeKittyFlagsReport and TakeDeviceAttributesReport share TakePrivateReport and
 * differ only in the final byte.
 */
#include "terminal/terminal_reports.h"

#include <stddef.h>

#include <algorithm>

namespace {

// Reads the decimal number at |*at| in |input|, moving |*at| past it; -1 if
// there are no digits there.
int ReadNumber(const std::string& input, size_t* at) {
  // Starting at -1 marks "no digits"; the clamp keeps a long run from overflowing, so "9999999"
  // gives 100000.
  int number = -1;
  while (*at < input.size() && input[*at] >= '0' && input[*at] <= '9') {
    number = std::min(std::max(number, 0) * 10 + (input[*at] - '0'), 100000);
    ++*at;
  }
  return number;
}

}  // namespace

CursorReport TakeCursorReport(std::string* input) {
  for (size_t at = input->find("\x1b["); at != std::string::npos;
       at = input->find("\x1b[", at + 1)) {
    size_t end = at + 2;
    int row = ReadNumber(*input, &end);
    // A mismatch such as ESC [ 5 R (no column) moves on to the next ESC [, so a whole report later
    // in the input is still found.
    if (row < 0 || end >= input->size() || (*input)[end] != ';') continue;
    ++end;
    int col = ReadNumber(*input, &end);
    if (col < 0 || end >= input->size() || (*input)[end] != 'R') continue;
    input->erase(at, end + 1 - at);
    return {row, col};
  }
  return {};
}

int TakeModeReport(std::string* input, int mode) {
  for (size_t at = input->find("\x1b[?"); at != std::string::npos;
       at = input->find("\x1b[?", at + 1)) {
    size_t end = at + 3;
    // The whole digit run is compared, so ESC [ ? 20271 ; 2 $ y is not taken as mode 2027.
    if (ReadNumber(*input, &end) != mode || end >= input->size() || (*input)[end] != ';') continue;
    ++end;
    int value = ReadNumber(*input, &end);
    if (value < 0 || input->compare(end, 2, "$y") != 0) continue;
    input->erase(at, end + 2 - at);
    return value;
  }
  return -1;
}

namespace {

// Takes the first ESC [ ? n1;n2... |final_byte| out of |input|, its first
// number in |*first|; false if there is none.
bool TakePrivateReport(std::string* input, char final_byte, int* first) {
  for (size_t at = input->find("\x1b[?"); at != std::string::npos;
       at = input->find("\x1b[?", at + 1)) {
    size_t end = at + 3;
    int number = ReadNumber(*input, &end);
    while (number >= 0 && end < input->size() && (*input)[end] == ';') {
      ++end;
      // An empty field, as in ESC [ ? 62 ; ; c, makes the whole sequence no report.
      if (ReadNumber(*input, &end) < 0) number = -1;
    }
    if (number < 0 || end >= input->size() || (*input)[end] != final_byte) continue;
    input->erase(at, end + 1 - at);
    *first = number;
    return true;
  }
  return false;
}

}  // namespace

int TakeKittyFlagsReport(std::string* input) {
  int flags;
  return TakePrivateReport(input, 'u', &flags) ? flags : -1;
}

bool TakeDeviceAttributesReport(std::string* input) {
  int kind;
  return TakePrivateReport(input, 'c', &kind);
}

int TakeTerminalKind(std::string* input, int* version) {
  for (size_t at = input->find("\x1b[>"); at != std::string::npos;
       at = input->find("\x1b[>", at + 1)) {
    size_t end = at + 3;
    int kind = ReadNumber(*input, &end);
    if (kind < 0) continue;
    // The version and what follows it: numbers, each after a semicolon.
    int numbers[2] = {kind, -1};
    for (int field = 1; end < input->size() && (*input)[end] == ';'; ++field) {
      ++end;
      int number = ReadNumber(*input, &end);
      // Only the version is kept; later fields are read past to reach the final c.
      if (field == 1) numbers[1] = number;
    }
    if (end >= input->size() || (*input)[end] != 'c') continue;
    input->erase(at, end + 1 - at);
    *version = numbers[1];
    return kind;
  }
  return -1;
}
