#include "base/failure.h"

#include <string.h>

Failure SystemFailure(const char* operation, const std::string& path, int error) {
  return Failure{std::string(operation) + " " + path + ": " + strerror(error)};
}
