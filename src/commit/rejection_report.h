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

// The one line said when a message that would be rejected is accepted
// because it is the message HEAD already has (`git commit --amend --no-edit`
// of a commit made before the check was in place).
std::string UnchangedMessageWarning();
