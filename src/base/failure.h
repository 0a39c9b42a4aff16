#pragma once

#include <optional>
#include <string>
#include <utility>

// Something that went wrong, told in words for the user.
struct Failure {
  std::string text;
};

// What an operation that can fail returns: empty when it went well, else the
// failure. It cannot be dropped without a word: a caller that has no use for
// it writes `(void)` and says why, and the build (warnings are errors) keeps
// it so.
class [[nodiscard]] MaybeFailure : public std::optional<Failure> {
 public:
  using std::optional<Failure>::optional;
  MaybeFailure(std::optional<Failure> failure) : std::optional<Failure>(std::move(failure)) {}
};

// "OPERATION PATH: reason" for a failed system call, reason from errno's value.
Failure SystemFailure(const char* operation, const std::string& path, int error);
