#pragma once

#include <string>
#include <string_view>

#include "commit/message_check.h"

// What standard error says about a message CheckMessage rejected, |verdict|
// being its verdict on |cleaned|: one line in ASCII, then in Chinese the
// same, the header
// as given (control characters and bytes that are not UTF-8 shown as
// U+FFFD), a caret under the column of the first broken rule and what the
// rule is, the hints, the layout with an example and the eight types, and
// how to go on. |kept_in| is the absolute path of the file that keeps the
// message, or empty when it is not a file one can commit from again.
std::string RejectionReport(std::string_view cleaned, const MessageVerdict& verdict,
                            std::string_view kept_in);

// The part of that report about the message itself, the lines from the
// header as given to the last hint, each indented or labelled as there.
// Also what a push or a range check shows for each commit it refuses.
std::string RejectedHeaderLines(std::string_view cleaned, const MessageVerdict& verdict);

// The part that says what the layout is: the example and the eight types.
std::string LayoutLines();

// The one line said when a message that would be rejected is accepted
// because it is the message HEAD already has (`git commit --amend --no-edit`
// of a commit made before the check was in place).
std::string UnchangedMessageWarning();
