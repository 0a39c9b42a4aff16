#pragma once

#include <stddef.h>

#include <string_view>
#include <vector>

#include "base/commit_types.h"

// What the commit-msg check makes of a message, once cleaned as git will
// clean it (see CleanedMessage).
struct MessageVerdict {
  enum Outcome {
    kAccepted,     // laid out as tijiao lays messages out
    kNotLookedAt,  // empty, or a merge, revert, reapply, fixup!, squash! or amend! message
    kRejected,
  };
  // The first rule of the layout a rejected message breaks, in the order
  // they are checked: from the start of the header to its end, then the
  // second line.
  enum Rule {
    kNone,
    kSpaceAtStart,    // the header begins with white space
    kType,            // not one of the eight type names, in their case
    kOpenParen,       // the type is not followed by "("
    kEmptyScope,      // "()"
    kSpaceInScope,    // white space at an end of the scope
    kColonSpace,      // the scope is not followed by "): "
    kEmptySubject,    // nothing (or only white space) after "): "
    kSpaceInSubject,  // white space at an end of the subject
    kSecondLine,      // the line after the header is not empty
  };
  // Advice for the usual slips; each one that applies is given.
  enum Hint {
    kFullWidthColon,  // "：" for ":"
    kFullWidthParen,  // "（" or "）" for "(" or ")"
    kNoSpaceAfterColon,
    kTypeCase,     // a type name in the wrong case: nearest_type
    kTypeUnknown,  // no such type: nearest_type, if one is near
    kNoScope,      // "feat: ..." with no "(scope)"
    kScopeEmpty,
    kSubjectEmpty,
    kBang,  // "feat!: ..." or "feat(x)!: ..."
    kSecondLineText,
    kNotUtf8,  // the header holds bytes that are not UTF-8
  };

  Outcome outcome = kAccepted;
  Rule rule = kNone;
  // Where the broken rule is: a byte offset in the header, or, for
  // kSecondLine, in the second line.
  size_t offset = 0;
  std::vector<Hint> hints;
  // For kTypeCase and kTypeUnknown: the type the header may have meant, or
  // null when none of the eight is close.
  const CommitType* nearest_type = nullptr;
  // For kType, where the type as written ends: it is the header's first
  // written_type_end bytes, up to its first "(", ":", "!", space, tab, "（"
  // or "：".
  size_t written_type_end = 0;
};

// Checks |cleaned|, a message as CleanedMessage returns it. Its first line,
// the header, must be exactly what tijiao writes: one of the eight type
// names in its case, "(", a scope, "): ", a subject, where scope and subject
// are not empty and have no white space (as TrimSpace counts it) at either
// end. A second line, if there is one, is empty. The rest is free: no line
// is too long, and bytes that are not UTF-8 are allowed where the answers
// allow them. An empty message, and headers that begin with "Merge ",
// "Revert \"", "Reapply \"", "fixup! ", "squash! " or "amend! ", are not
// looked at. The verdict holds no text: RejectionReport words it.
MessageVerdict CheckMessage(std::string_view cleaned);
