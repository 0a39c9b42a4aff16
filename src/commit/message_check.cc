#include "commit/message_check.h"

#include <stdint.h>

#include <algorithm>
#include <string>

#include "base/plain_text.h"
#include "base/utf8.h"
#include "base/white_space.h"
#include "commit/edit_distance.h"

namespace {

constexpr std::string_view kFullWidthColon = "\xEF\xBC\x9A";  // ：
constexpr std::string_view kFullWidthOpen = "\xEF\xBC\x88";   // （
constexpr std::string_view kFullWidthClose = "\xEF\xBC\x89";  // ）

constexpr std::string_view kNotLookedAtPrefixes[] = {
    "Merge ", "Revert \"", "Reapply \"", "fixup! ", "squash! ", "amend! ",
};

bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// The type |written| most likely meant: the one fewest edits away (the
// first in menu order on a tie), if it is near: within half the length of
// the longer of the two, or one begins with the other ("feature", "feat").
const CommitType* NearestType(std::string_view written) {
  if (written.empty() || written.size() > 32) return nullptr;
  std::string lowered = AsciiLowered(written);
  const CommitType* nearest = nullptr;
  size_t best = 0;
  for (const CommitType& type : CommitTypes) {
    size_t distance = EditDistance(lowered, type.Name);
    bool near = 2 * distance <= std::max(lowered.size(), type.Name.size()) ||
                lowered.starts_with(type.Name) || std::string_view(type.Name).starts_with(lowered);
    if (near && (!nearest || distance < best)) {
      nearest = &type;
      best = distance;
    }
  }
  return nearest;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    uint32_t code_point;
    size_t length = DecodeUtf8(text.substr(i), &code_point);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool BeginsWithSpace(std::string_view text) {
  uint32_t code_point;
  return !text.empty() && DecodeUtf8(text, &code_point) > 0 && IsWhiteSpace(code_point);
}

// The end of the type as written: the first "(", ":", "!", space, tab,
// "（" or "：", or the end of the header.
size_t TypeEnd(std::string_view header) {
  for (size_t i = 0; i < header.size(); ++i) {
    std::string_view rest = header.substr(i);
    if (std::string_view("(:! \t").find(header[i]) != std::string_view::npos ||
        rest.starts_with(kFullWidthOpen) || rest.starts_with(kFullWidthColon))
      return i;
  }
  return header.size();
}

// Whether |part| is non-empty with no white space at either end, as an
// answer is once TrimSpace has done its work.
bool IsTrimmedAnswer(std::string_view part) {
  return !part.empty() && TrimSpace(part).size() == part.size();
}

// Where |part| (at |begin| in the header) has white space at an end.
size_t SpaceOffset(std::string_view part, size_t begin) {
  std::string_view kept = TrimSpace(part);
  if (kept.empty() || kept.data() != part.data()) return begin;
  return begin + kept.size();
}

// Finds the first rule |header| breaks, or kNone. The scope may itself hold
// "): " (an answer can), so every place where it could end is tried.
MessageVerdict::Rule CheckHeader(std::string_view header, size_t* offset) {
  using V = MessageVerdict;
  if (BeginsWithSpace(header)) {
    *offset = 0;
    return V::kSpaceAtStart;
  }
  size_t type_end = TypeEnd(header);
  std::string_view type = header.substr(0, type_end);
  if (std::none_of(CommitTypes.begin(), CommitTypes.end(),
                   [&](const CommitType& t) { return t.Name == type; })) {
    *offset = 0;
    return V::kType;
  }
  if (type_end == header.size() || header[type_end] != '(') {
    *offset = type_end;
    return V::kOpenParen;
  }
  size_t scope_begin = type_end + 1;
  for (size_t close = header.find("): ", scope_begin + 1); close != std::string_view::npos;
       close = header.find("): ", close + 1)) {
    std::string_view subject = header.substr(close + 3);
    if (IsTrimmedAnswer(header.substr(scope_begin, close - scope_begin)) &&
        IsTrimmedAnswer(subject))
      return V::kNone;
  }

  // No reading of it works: say what is wrong with the plainest one.
  size_t close = header.find("): ", scope_begin);
  if (close == std::string_view::npos) close = header.find(')', scope_begin);
  if (close == scope_begin) {
    *offset = scope_begin;
    return V::kEmptyScope;
  }
  if (close == std::string_view::npos) {
    // Not closed: point at a full-width paren or a colon, if there is one.
    size_t at = header.find(kFullWidthClose, scope_begin);
    if (at == std::string_view::npos) at = header.find(':', scope_begin);
    if (at == std::string_view::npos) at = header.find(kFullWidthColon, scope_begin);
    *offset = at == std::string_view::npos ? header.size() : at;
    return V::kColonSpace;
  }
  std::string_view scope = header.substr(scope_begin, close - scope_begin);
  if (!IsTrimmedAnswer(scope)) {
    *offset = SpaceOffset(scope, scope_begin);
    return V::kSpaceInScope;
  }
  if (!header.substr(close).starts_with("): ")) {
    size_t after = close + 1;
    if (after < header.size() && header[after] == ':') {
      *offset = after + 1;
      return after + 1 == header.size() ? V::kEmptySubject : V::kColonSpace;
    }
    *offset = after;
    return V::kColonSpace;
  }
  size_t subject_begin = close + 3;
  std::string_view subject = header.substr(subject_begin);
  *offset = SpaceOffset(subject, subject_begin);
  return TrimSpace(subject).empty() ? V::kEmptySubject : V::kSpaceInSubject;
}

void AddHints(std::string_view header, MessageVerdict* verdict) {
  using V = MessageVerdict;
  std::vector<V::Hint>& hints = verdict->hints;
  // Full-width marks count where the layout's own marks belong: before the
  // subject, or anywhere when there is no "): " at all.
  std::string_view marks = header.substr(0, header.find("): "));
  if (Contains(marks, kFullWidthOpen) || Contains(marks, kFullWidthClose))
    hints.push_back(V::kFullWidthParen);
  if (Contains(marks, kFullWidthColon)) hints.push_back(V::kFullWidthColon);

  size_t at = verdict->offset;
  auto char_at = [&](size_t i) { return i < header.size() ? header[i] : '\0'; };
  bool colon_here = header.substr(std::min(at, header.size())).starts_with(":") ||
                    header.substr(std::min(at, header.size())).starts_with(kFullWidthColon);
  switch (verdict->rule) {
    case V::kType: {
      verdict->written_type_end = TypeEnd(header);
      std::string_view written_type = header.substr(0, verdict->written_type_end);
      verdict->nearest_type = NearestType(written_type);
      bool case_only =
          verdict->nearest_type && AsciiLowered(written_type) == verdict->nearest_type->Name;
      hints.push_back(case_only ? V::kTypeCase : V::kTypeUnknown);
      break;
    }
    case V::kOpenParen:
      if (colon_here ||
          (char_at(at) == '!' &&
           (char_at(at + 1) == ':' || header.substr(at + 1).starts_with(kFullWidthColon))))
        hints.push_back(V::kNoScope);
      if (char_at(at) == ':' && char_at(at + 1) != ' ' && char_at(at + 1) != '\0')
        hints.push_back(V::kNoSpaceAfterColon);
      break;
    case V::kColonSpace:
      if (at > 0 && char_at(at - 1) == ':' && at < header.size())
        hints.push_back(V::kNoSpaceAfterColon);
      break;
    case V::kEmptyScope: hints.push_back(V::kScopeEmpty); break;
    case V::kEmptySubject: hints.push_back(V::kSubjectEmpty); break;
    case V::kSecondLine: hints.push_back(V::kSecondLineText); break;
    default: break;
  }
  // "!" right before the first colon marks a breaking change elsewhere.
  size_t colon = std::min(header.find(':'), header.find(kFullWidthColon));
  if (colon != std::string_view::npos && colon > 0 && header[colon - 1] == '!')
    hints.push_back(V::kBang);
  if (!IsValidUtf8(header)) hints.push_back(V::kNotUtf8);
}

}  // namespace

MessageVerdict CheckMessage(std::string_view cleaned) {
  MessageVerdict verdict;
  size_t header_end = cleaned.find('\n');
  std::string_view header = cleaned.substr(0, header_end);
  if (cleaned.empty() ||
      std::any_of(std::begin(kNotLookedAtPrefixes), std::end(kNotLookedAtPrefixes),
                  [&](std::string_view p) { return header.starts_with(p); })) {
    verdict.outcome = MessageVerdict::kNotLookedAt;
    return verdict;
  }
  verdict.rule = CheckHeader(header, &verdict.offset);
  if (verdict.rule == MessageVerdict::kNone && header_end != std::string_view::npos) {
    std::string_view rest = cleaned.substr(header_end + 1);
    std::string_view second = rest.substr(0, rest.find('\n'));
    if (!second.empty()) {
      verdict.rule = MessageVerdict::kSecondLine;
      verdict.offset = 0;
    }
  }
  if (verdict.rule == MessageVerdict::kNone) return verdict;
  verdict.outcome = MessageVerdict::kRejected;
  AddHints(header, &verdict);
  return verdict;
}
