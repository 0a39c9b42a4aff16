#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

#include "terminal/key_decoder.h"

// The line being edited: an answer as it is typed, and the cursor in it.
struct LineBuffer {
  std::string text;      // exactly the bytes typed or pasted, minus what was edited away
  size_t cursor = 0;     // byte offset, always on a character boundary
  std::string killed;    // what the last kill (or run of kills) took, for yank
  bool killing = false;  // the previous key was a kill: a further kill adds to |killed|
};

// Applies one editing key, with the meaning bash gives it in its emacs mode.
// Returns the offset of the first byte of |text| that differs from before
// (text.size() if the text did not change).
//
// Consecutive kills gather into one: a kill forward appends what it takes to
// |killed|, a kill backward puts it in front. Any other key ends the run;
// keys that edit nothing (Enter, Up, Down, Tab, Redraw) change nothing else.
// A kill that finds nothing to take leaves |killed| as it was.
size_t ApplyKey(LineBuffer* buffer, const Key& key);

// Characters are what the cursor steps over: extended grapheme clusters as
// base/grapheme.h finds them (a letter and its marks, a flag, an emoji with
// its skin tone or a family of them), or a single byte that is not part of
// valid UTF-8. Controls never join anything.
//
// The end of the character that starts at |offset| (text.size() at the end).
size_t NextCharacter(std::string_view text, size_t offset);
// The start of the character that ends at |offset| (0 at the start).
size_t PreviousCharacter(std::string_view text, size_t offset);
