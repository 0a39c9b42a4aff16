/*
 * Checks EnvironmentAllowsEditing against a table of TERM, LC_ALL, LC_CTYPE and LANG values.
 * Editing is expected only where TERM is set and is neither empty nor dumb. The first non-empty
 * locale variable must also name no codeset, or name UTF-8 in any of the spellings the table
 * shows.
 */
#include "terminal/terminal.h"

#include <gtest/gtest.h>

namespace {

TEST(EnvironmentAllowsEditing, NeedsATerminalThatMovesTheCursorAndUtf8Bytes) {
  struct {
    const char *term, *lc_all, *lc_ctype, *lang;
    bool allowed;
  } cases[] = {
      {"xterm-256color", nullptr, nullptr, "zh_CN.UTF-8", true},
      {"tmux-256color", nullptr, nullptr, nullptr, true},  // no locale at all
      {"screen", "C", nullptr, nullptr, true},             // C names no codeset
      {"linux", "POSIX", nullptr, nullptr, true},
      {"xterm", nullptr, nullptr, "zh_CN", true},  // no codeset named
      {"xterm", nullptr, "C.utf8", nullptr, true},
      {"xterm", nullptr, nullptr, "en_US.utf-8@euro", true},
      {"xterm", "", "", "de_DE.UTF_8", true},
      {"xterm", nullptr, nullptr, "zh_CN.GB18030", false},
      {"xterm", "zh_TW.Big5", nullptr, "zh_CN.UTF-8", false},  // LC_ALL decides
      {"xterm", nullptr, "ja_JP.eucJP", "C.UTF-8", false},     // then LC_CTYPE
      {"xterm", "", nullptr, "en_US.ISO-8859-1", false},       // an empty one is unset
      {"xterm", nullptr, nullptr, "ru_RU.KOI8-R@x", false},
      {"dumb", nullptr, nullptr, "C.UTF-8", false},
      {"", nullptr, nullptr, "C.UTF-8", false},
      {nullptr, nullptr, nullptr, "C.UTF-8", false},
  };
  for (const auto& c : cases) {
    // A failing case prints its four inputs, an unset one as (unset) or -, so the row that failed
    // can be told apart.
    EXPECT_EQ(EnvironmentAllowsEditing(c.term, c.lc_all, c.lc_ctype, c.lang), c.allowed)
        << (c.term ? c.term : "(unset)") << " " << (c.lc_all ? c.lc_all : "-") << " "
        << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
  }
}

}  // namespace
