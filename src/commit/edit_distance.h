#pragma once

#include <stddef.h>

#include <string_view>

// The fewest edits (insertions, deletions and substitutions of one byte
// each) that make |a| into |b|: the Levenshtein distance of the bytes. The
// commit-msg check uses it to name the type a mistyped one meant; the
// names it compares are ASCII, so bytes are characters there.
size_t EditDistance(std::string_view a, std::string_view b);
