#pragma once

#include <stdint.h>

// The number of columns a terminal gives |code_point|: 0 for marks that
// combine with the character before them and other zero-width characters
// (controls too, though they are never drawn as they are), 2 for East Asian
// wide and fullwidth characters, 1 for all others.
int CharWidth(uint32_t code_point);
