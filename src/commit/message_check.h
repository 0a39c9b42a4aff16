#pragma once

#include <stddef.h>

#include <string>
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
  // The type as written (for kType): the header up to its first "(", ":",
  // "!", space, "（" or "：".
  std::string_view written_type;
};

// Checks |cleaned|, a message as CleanedMessage returns it. Its first line,
// the header, must be exactly what tijiao writes: one of the eight type
// names in its case, "(", a scope, "): ", a subject, where scope and subject
// are not empty and have no white space (as TrimSpace counts it) at either
// end. A second line, if there is one, is empty. The rest is free: no line
// is too long, and bytes that are not UTF-8 are allowed where the answers
// allow them. An empty message, and headers that begin with "Merge ",
// "Revert \"", "Reapply \"", "fixup! ", "squash! " or "amend! ", are not
// looked at. The returned verdict's written_type points into |cleaned|.
MessageVerdict CheckMessage(std::string_view cleaned);

// What standard error says about a rejected message, in Chinese: the header
// as given (control characters and bytes that are not UTF-8 shown as
// U+FFFD), a caret under the column of the first broken rule and what the
// rule is, the hints, the layout with an example and the eight types, and
// how to go on. |kept_in| is the absolute path of the file that keeps the
// message, or empty when it is not a file one can commit from again.
std::string RejectionReport(std::string_view cleaned, const MessageVerdict& verdict,
                            std::string_view kept_in);

// The one line said when a message that would be rejected is accepted
// because it is the message HEAD already has (`git commit --amend --no-edit`
// of a commit made before the check was in place).
std::string UnchangedMessageWarning();
