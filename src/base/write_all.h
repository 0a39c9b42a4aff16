#pragma once

#include <string_view>

// Writes all of |text| to |fd|, going on after short writes and interrupted
// calls, and waiting when a descriptor set not to block is full. Nothing is
// buffered: when it returns, the bytes have reached the descriptor. Returns
// false if the descriptor refused them.
[[nodiscard]] bool WriteAll(int fd, std::string_view text);
