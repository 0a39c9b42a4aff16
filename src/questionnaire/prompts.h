#pragma once

#include <string_view>

// The prompts of the six questions, what is said at a terminal when nothing
// is staged, and what is said when the input ends before the required
// answers.
#define DIALOGUE_TEXT(name, text) inline constexpr std::string_view name = text;
#include "questionnaire/prompts.def"
#undef DIALOGUE_TEXT
