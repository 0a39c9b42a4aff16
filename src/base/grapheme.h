#pragma once

// Characters as a reader sees them, and the columns a terminal gives them.
//
// A character here is an extended grapheme cluster, as Unicode's UAX #29
// defines it and utf8proc implements it: a letter and the marks on it, a
// Hangul syllable written as jamo, an emoji with its skin tone, a flag (a
// pair of regional indicators), a family joined by zero width joiners. Two
// things are tailored for text that may not be clean: every byte that is not
// part of valid UTF-8 is a cluster of its own, and so is every control (C0,
// DEL, C1; CR LF too): neither joins anything, as the editor draws each as a
// replacement mark.
//
// The functions take offsets on cluster boundaries, except where they say
// otherwise; boundaries depend only on the text from its start, so going
// back finds the same ones as going forward.

#include <stddef.h>
#include <stdint.h>

#include <string_view>

// The end of the cluster that starts at |offset| (text.size() at the end).
size_t NextClusterEnd(std::string_view text, size_t offset);

// The last cluster boundary before |offset| (0 at the start). |offset| may be
// anywhere, inside a code point or a cluster too: the result is the start of
// the cluster that holds the byte before it.
size_t PreviousClusterStart(std::string_view text, size_t offset);

// The columns a terminal gives |code_point| on its own, as glibc's wcwidth
// does with the data of utf8proc's Unicode version: 0 for marks that combine
// with the character before them, format characters, the Hangul vowels and
// final consonants that join an initial consonant, and controls (which are
// never drawn as they are); 2 for East Asian wide and fullwidth characters;
// 1 for the others, spacing marks (U+0903 and the like) included.
//
// Characters of ambiguous East Asian width (°, ±, ①, Greek and Cyrillic
// letters) are narrow, as terminals draw them in a UTF-8 locale unless told
// otherwise. What a given terminal does with them, and with the clusters
// below, only it can tell: the line editor asks it (terminal/terminal_widths.h).
int CharWidth(uint32_t code_point);

// The columns a terminal gives |cluster|, one cluster as NextClusterEnd
// finds it: 2 for an emoji presentation sequence (an emoji with U+FE0F, a
// keycap, a skin tone, a zero width joiner sequence, a flag); otherwise the
// widths of its code points added up, so a base with nonspacing marks takes
// the base's width and one with spacing marks a column more for each. A byte
// that is not valid UTF-8 takes 1, as the replacement mark drawn for it.
int ClusterWidth(std::string_view cluster);
