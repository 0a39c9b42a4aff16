#pragma once

#include <string_view>

// The program's words to its user (prompts.def): the prompts of the six
// questions, what is said at a terminal when nothing is staged, when the
// input ends before the required answers, of a message kept after git
// refused it (the path goes between the parts), and the options' listing,
// the about screen and the hooks' messages.
#define DIALOGUE_TEXT(name, text) inline constexpr std::string_view name = text;
#include "questionnaire/prompts.def"
#undef DIALOGUE_TEXT
