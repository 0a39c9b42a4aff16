// The whole questionnaire on arbitrary standard-input bytes, checked against
// a plain model of the dialogue: lines split at line feeds, trimmed of the
// listed white space, handed one per question, in order, none lost.

#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/fd_test_util.h"
#include "base/utf8.h"
#include "base/white_space.h"
#include "cli/quote.h"
#include "questionnaire/questions.h"

namespace {

bool IsListedSpace(uint32_t cp) {
  for (uint32_t space : kWhiteSpace) {
    if (cp == space) return true;
  }
  return false;
}

// Trimming done the slow, obvious way: decode into code points, drop listed
// spaces from both ends, keep the bytes in between.
std::string ModelTrim(std::string_view s) {
  struct Piece {
    size_t at, length;
    bool space;
  };
  std::vector<Piece> pieces;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t length = DecodeUtf8(s.substr(i), &cp);
    bool space = length > 0 && IsListedSpace(cp);
    if (length == 0) length = 1;
    pieces.push_back({i, length, space});
    i += length;
  }
  size_t first = 0, last = pieces.size();
  while (first < last && pieces[first].space) ++first;
  while (last > first && pieces[last - 1].space) --last;
  if (first == last) return "";
  return std::string(
      s.substr(pieces[first].at, pieces[last - 1].at + pieces[last - 1].length - pieces[first].at));
}

// The menu entry an answer names, the obvious way.
int ModelType(const std::string& a) {
  static const char* kNames[] = {"feat",     "fix",  "docs", "style",
                                 "refactor", "perf", "test", "chore"};
  for (int i = 0; i < 8; ++i) {
    if (a == kNames[i]) return i;
  }
  std::string digits = a;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.erase(0, 1);
  }
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  digits.erase(0, digits.find_first_not_of('0'));
  if (negative || digits.size() != 1 || digits[0] < '1' || digits[0] > '8') return -1;
  return digits[0] - '1';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  // The model's lines and answers.
  std::vector<std::string> lines;
  for (size_t i = 0; i < input.size();) {
    size_t nl = input.find('\n', i);
    size_t end = nl == std::string_view::npos ? input.size() : nl + 1;
    lines.emplace_back(input.substr(i, end - i));
    i = end;
  }
  for (const std::string& line : lines) {
    std::string trimmed = ModelTrim(line);
    if (TrimSpace(line) != trimmed) abort();
    if (TrimSpace(trimmed) != trimmed) abort();  // idempotent
  }

  // The reader hands out exactly those lines.
  {
    int fd = MemFdWith(input);
    ConsoleReader reader{fd};
    std::string line;
    size_t n = 0;
    while (ReadLine(reader, &line)) {
      if (n >= lines.size() || line != lines[n]) abort();
      ++n;
    }
    if (n != lines.size()) abort();
    close(fd);
  }

  // The model of the dialogue: -1 type, or the line each answer came from.
  size_t next = 0;
  auto take = [&]() -> std::optional<std::string> {
    if (next >= lines.size()) return std::nullopt;
    return ModelTrim(lines[next++]);
  };
  int want_type = -1;
  while (auto a = take()) {
    if ((want_type = ModelType(*a)) >= 0) break;
  }
  std::optional<std::string> want[5];
  for (int q = 0; q < 2 && want_type >= 0; ++q) {
    while (auto a = take()) {
      if (!a->empty()) {
        want[q] = a;
        break;
      }
    }
  }
  bool complete = want_type >= 0 && want[0] && want[1];
  for (int q = 2; q < 5 && complete; ++q) {
    auto a = take();
    if (a && !a->empty()) want[q] = a;
  }

  // The real dialogue.
  int in = MemFdWith(input);
  int out_fd = MemFdWith("");
  Output out{out_fd};
  ConsoleReader reader{in};
  std::optional<std::string> type_answer = Ask(reader, out, QuestionOf(QuestionId::kType));
  const CommitType* type = type_answer ? ParseCommitType(*type_answer) : nullptr;
  if (want_type < 0) {
    if (type != nullptr) abort();
  } else {
    if (type != &CommitTypes[want_type]) abort();
    // The questions after the type's, in the table's order.
    std::optional<std::string> got[5];
    got[0] = Ask(reader, out, Questions[1]);
    if (got[0]) got[1] = Ask(reader, out, Questions[2]);
    if (got[0] && got[1]) {
      for (int q = 2; q < 5; ++q) got[q] = Ask(reader, out, Questions[q + 1]);
    }
    for (int q = 0; q < 5; ++q) {
      if (got[q] != want[q]) abort();
    }
    // Nothing more was read than the answers needed.
    std::string rest;
    size_t left = 0;
    while (ReadLine(reader, &rest)) ++left;
    if (left != lines.size() - next) abort();
  }
  close(in);
  close(out_fd);
  return 0;
}
