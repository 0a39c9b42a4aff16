#pragma once

#include <string_view>

// The prompts of the six questions, what is said at a terminal when nothing
// is staged, what is said when the input ends before the required answers,
// and what is said of a message kept after git refused it (the path goes
// between the parts).
#define DIALOGUE_TEXT(name, text) inline constexpr std::string_view name = text;
#include "questionnaire/prompts.def"
#undef DIALOGUE_TEXT
