#pragma once

#include <optional>
#include <string>

// Something that went wrong, told in words for the user. Operations that can
// fail return std::optional<Failure>: empty means it went well.
struct Failure {
  std::string text;
};

using MaybeFailure = std::optional<Failure>;

// "OPERATION PATH: reason" for a failed system call, reason from errno's value.
Failure SystemFailure(const char* operation, const std::string& path, int error);
