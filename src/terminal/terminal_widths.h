#pragma once

// How wide the terminal draws the characters that terminals disagree on.
//
// Most of what is typed (ASCII, CJK ideographs and punctuation, Hangul
// syllables, most emoji) every terminal draws as utf8proc measures it. Some
// characters each draws its own way, depending on its Unicode version, its
// settings and whether it knows grapheme clusters at all: characters of
// ambiguous East Asian width (“ … — ” are one column on most terminals, two
// on those set up for East Asian text), and clusters of several code points:
// an emoji with U+FE0F (❤️ is one column in tmux, VTE and xterm.js), an emoji
// with a skin tone (👍🏽 is four there, a cell for each code point), emoji
// joined by zero width joiners, flags, Hangul written as jamo, letters with
// marks. Only the terminal knows; so it is asked, once for each such cluster,
// just before the cluster is first drawn, and its answer is kept for the run.

#include <stdint.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

// Whether |code_point| is of ambiguous East Asian width.
bool IsAmbiguousWidth(uint32_t code_point);

// Why terminals may disagree on a cluster's width.
enum class WidthDoubt {
  kNone,               // they all draw it as utf8proc measures it
  kAmbiguous,          // one character of ambiguous East Asian width
  kEmojiPresentation,  // a character with U+FE0F, emoji presentation asked for
  kEmojiModifier,      // an emoji with a skin tone
  kJoined,             // characters joined by zero width joiners
  kFlag,               // a pair of regional indicators
  kHangulJamo,         // a Hangul syllable written as jamo
  kMarks,              // a character and the marks on it
};
constexpr int kWidthDoubts = 8;

// The doubt about |cluster|, one cluster as NextClusterEnd finds it, drawn
// as it is (not a control, not a byte that is not UTF-8).
WidthDoubt DoubtAbout(std::string_view cluster);

// The terminal's widths, as far as it has been asked, for one run.
class TerminalWidths {
 public:
  // The columns the terminal gives |cluster|: what it said, if it was
  // asked; else ClusterWidth's.
  int Width(std::string_view cluster) const;
  // The columns of the first code point of |cluster| on its own, which a
  // terminal that splits the cluster at the right margin leaves on the row.
  int LeadWidth(std::string_view cluster) const;

  // The clusters in |text|, from the one that holds byte |from| on, that
  // the terminal is yet to be asked about: each once, in order.
  std::vector<std::string> ToMeasure(std::string_view text, size_t from) const;

  // The terminal drew |cluster| |width| columns wide.
  void Measured(std::string_view cluster, int width);
  // The terminal did not say how wide it draws |cluster|: it is not asked
  // about any cluster of that kind again.
  void Unanswered(std::string_view cluster);
  // Forgets all that was measured, for the terminal now draws otherwise.
  void Forget() { measured_.clear(); }

  // How the terminal answered whether it can keep clusters whole in one
  // cell (DEC mode 2027).
  enum class ClusterMode { kNotAsked, kAsked, kTurnedOn };
  ClusterMode cluster_mode = ClusterMode::kNotAsked;
  // Cursor reports asked for and not come in time: when they do come, they
  // answer nothing any more.
  int late_answers = 0;

 private:
  bool Known(std::string_view cluster) const;

  std::map<std::string, int, std::less<>> measured_;
  bool unanswered_[kWidthDoubts] = {};
};
