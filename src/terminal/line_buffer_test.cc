#include "terminal/line_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/white_space.h"

namespace {

// A buffer written as its text with '|' where the cursor is: "ab|c".
LineBuffer Buffer(std::string_view marked) {
  size_t bar = marked.find('|');
  LineBuffer buffer;
  buffer.text = std::string(marked.substr(0, bar)) + std::string(marked.substr(bar + 1));
  buffer.cursor = bar;
  return buffer;
}

std::string Marked(const LineBuffer& buffer) {
  size_t cursor = std::min(buffer.cursor, buffer.text.size());
  std::string marked(buffer.text, 0, cursor);
  marked += '|';
  marked.append(buffer.text, cursor);
  return marked;
}

Key K(KeyKind kind) { return Key{kind, {}}; }
Key Text(std::string text) { return Key{KeyKind::kText, std::move(text)}; }

// How long a start |before| and |after| have in common.
size_t CommonStart(std::string_view before, std::string_view after) {
  size_t same = 0;
  while (same < before.size() && same < after.size() && before[same] == after[same]) ++same;
  return same;
}

// Every character boundary of |text|, found going forward from the start.
std::set<size_t> Boundaries(std::string_view text) {
  std::set<size_t> boundaries{0};
  for (size_t at = 0; at < text.size();) boundaries.insert(at = NextCharacter(text, at));
  return boundaries;
}

struct EditCase {
  std::string before;
  std::vector<Key> keys;
  std::string after;
  std::string killed = "";
};

// Applies each case's keys to its buffer; checks the text and cursor, what
// was killed, and after every key what ApplyKey says changed.
void Check(const EditCase& c) {
  LineBuffer buffer = Buffer(c.before);
  for (const Key& key : c.keys) {
    std::string text = buffer.text;
    size_t same = ApplyKey(&buffer, key);
    EXPECT_EQ(same, CommonStart(text, buffer.text)) << c.before;
  }
  EXPECT_EQ(Marked(buffer), c.after) << c.before;
  EXPECT_EQ(buffer.killed, c.killed) << c.before;
}

TEST(LineBuffer, MovesByCharacters) {
  const EditCase cases[] = {
      {"a中|文b", {K(KeyKind::kLeft)}, "a|中文b"},
      {"a中|文b", {K(KeyKind::kRight)}, "a中文|b"},
      {"a中|文b", {K(KeyKind::kRight), K(KeyKind::kRight), K(KeyKind::kRight)}, "a中文b|"},
      {"|ab", {K(KeyKind::kLeft)}, "|ab"},
      {"x|\U0001F600y", {K(KeyKind::kRight)}, "x\U0001F600|y"},
      // Marks go with the character before them.
      {"e\u0301|x", {K(KeyKind::kLeft)}, "|e\u0301x"},
      {"|e\u0301\u0302x", {K(KeyKind::kRight)}, "e\u0301\u0302|x"},
      {"\u1100\u1161\u11a8|x", {K(KeyKind::kLeft)}, "|\u1100\u1161\u11a8x"},  // Hangul jamo
      // A zero width space is a character of its own, as Unicode has it.
      {"a|\u200bb", {K(KeyKind::kRight)}, "a\u200b|b"},
      // A control is a character of its own and takes no mark.
      {"\x01\u0301|", {K(KeyKind::kLeft)}, "\x01|\u0301"},
      {"a\x01|", {K(KeyKind::kLeft)}, "a|\x01"},
      // Each byte that is not UTF-8 is a character.
      {"\xe4\xb8|x", {K(KeyKind::kLeft)}, "\xe4|\xb8x"},
      {"|\xff\xfe", {K(KeyKind::kRight)}, "\xff|\xfe"},
      {"\xe4\xb8\xad|", {K(KeyKind::kLeft)}, "|\xe4\xb8\xad"},
      {"a\xe4\xb8\xad\x80|", {K(KeyKind::kLeft), K(KeyKind::kLeft)}, "a|\xe4\xb8\xad\x80"},
      {"ab|c", {K(KeyKind::kHome)}, "|abc"},
      {"ab|c", {K(KeyKind::kEnd)}, "abc|"},
  };
  for (const EditCase& c : cases) Check(c);
}

TEST(LineBuffer, MovesByWords) {
  const Key left = K(KeyKind::kWordLeft), right = K(KeyKind::kWordRight);
  const EditCase cases[] = {
      {"foo bar|", {left}, "foo |bar"},
      {"foo bar|", {left, left}, "|foo bar"},
      {"foo bar  |", {left}, "foo |bar  "},
      {"foo b|ar", {left}, "foo |bar"},
      {"|foo bar", {right}, "foo| bar"},
      {"foo| bar", {right}, "foo bar|"},
      {"|  foo", {right}, "  foo|"},
      {"a.b|", {left}, "a.|b"},
      {"fix(parser)|", {left}, "fix(|parser)"},
      {"x123_y|", {left}, "x123_|y"},  // '_' is no word character, as in readline
      // A run of Chinese is one word; punctuation and white space end it.
      {"提交信息，完整描述|", {left}, "提交信息，|完整描述"},
      {"提交信息，完整描述|", {left, left}, "|提交信息，完整描述"},
      {"|提交信息，完整描述", {right}, "提交信息|，完整描述"},
      {"「引用」|", {left}, "「|引用」"},
      {"甲\u3000乙|", {left}, "甲\u3000|乙"},
      {"甲、乙|", {left}, "甲、|乙"},
      {"甲—乙|", {left}, "甲—|乙"},                    // U+2014
      {"甲！乙|", {left}, "甲！|乙"},                  // U+FF01
      {"甲：乙|", {left}, "甲：|乙"},                  // U+FF1A
      {"甲［乙|", {left}, "甲［|乙"},                  // U+FF3B
      {"甲～乙|", {left}, "甲～|乙"},                  // U+FF5E
      {"甲･乙|", {left}, "甲･|乙"},                    // U+FF65
      {"甲\u00a0乙|", {left}, "甲\u00a0|乙"},          // no-break space
      {"中文abc 123|", {left, left}, "|中文abc 123"},  // letters of both kinds make one word
      {"Ａｂｃ１|", {left}, "|Ａｂｃ１"},  // fullwidth letters and digits are word characters
      {"cafe\u0301s|", {left}, "|cafe\u0301s"},
      // Bytes that are not UTF-8 are not word characters.
      {"ab\xff"
       "cd|",
       {left},
       "ab\xff|cd"},
      {"|ab\xff"
       "cd",
       {right},
       "ab|\xff"
       "cd"},
  };
  for (const EditCase& c : cases) Check(c);
}

TEST(LineBuffer, DeletesCharacters) {
  const Key backspace = K(KeyKind::kBackspace), del = K(KeyKind::kDelete);
  const EditCase cases[] = {
      {"中|文", {backspace}, "|文"},
      {"|中文", {backspace}, "|中文"},
      {"中|文", {del}, "中|"},
      {"中文|", {del}, "中文|"},
      {"a|中b", {K(KeyKind::kCtrlD)}, "a|b"},
      {"e\u0301\u0302|", {backspace}, "|"},
      {"|e\u0301x", {del}, "|x"},
      {"x\xe4\xb8|", {backspace}, "x\xe4|"},
      {"\U0001F600|", {backspace}, "|"},
  };
  for (const EditCase& c : cases) Check(c);
}

// Characters made of several code points are edited whole: the cursor never
// stops inside one, and deleting takes all of it.
TEST(LineBuffer, EditsWholeClusters) {
  const std::string thumbs = "\U0001F44D\U0001F3FD";  // 👍🏽
  const std::string china = "\U0001F1E8\U0001F1F3";   // 🇨🇳
  const std::string c = "\U0001F1E8", n = "\U0001F1F3";
  const std::string family = "\U0001F468\u200d\U0001F469\u200d\U0001F467";  // 👨‍👩‍👧
  const std::string man = "\U0001F468", woman = "\U0001F469";
  const Key backspace = K(KeyKind::kBackspace), del = K(KeyKind::kDelete), left = K(KeyKind::kLeft),
            right = K(KeyKind::kRight);
  const EditCase cases[] = {
      {"a" + thumbs + "|b", {backspace}, "a|b"},
      {"a" + china + "|", {backspace}, "a|"},
      {"a" + family + "|", {backspace}, "a|"},
      {"\u1100\u1161\u11a8|", {backspace}, "|"},
      {"\u0915\u0903|", {backspace}, "|"},
      {"|" + thumbs + "b", {del}, "|b"},
      {"|" + family + china, {K(KeyKind::kCtrlD)}, "|" + china},
      {"a|" + china + "b", {right}, "a" + china + "|b"},
      {"a" + china + "|b", {left}, "a|" + china + "b"},
      {"a" + family + "|b", {left}, "a|" + family + "b"},
      {china + china + "|", {left}, china + "|" + china},
      {"|" + china + china, {right, right}, china + china + "|"},
      // A cursor put inside a cluster goes after it before the key acts: a
      // flag is never split.
      {c + "|" + n, {Text("x")}, china + "x|"},
      {c + "|" + n, {backspace}, "|"},
      // Typed text that joins its neighbours leaves the cursor after the
      // cluster they make.
      {"a" + c + "|", {Text(n)}, "a" + china + "|"},
      {"|" + n + "b", {Text(c)}, china + "|b"},
      {"\U0001F44D|x", {Text("\U0001F3FD")}, thumbs + "|x"},
      {man + "|", {Text("\u200d"), Text(woman)}, man + "\u200d" + woman + "|"},
      {man + "|" + woman, {Text("\u200d")}, man + "\u200d" + woman + "|"},
      {"e|\u0301\u0302", {Text("x")}, "e\u0301\u0302x|"},
      // So does deleting what kept them apart.
      {c + "x|" + n, {backspace}, china + "|"},
      {man + "\u200d|x" + woman, {del}, man + "\u200d" + woman + "|"},
      // Kills and word moves take whole clusters too.
      {"a" + thumbs + " b" + china + "|",
       {K(KeyKind::kKillWhiteSpaceWord)},
       "a" + thumbs + " |",
       "b" + china},
      {"a|" + family + "b", {K(KeyKind::kKillToEnd)}, "a|", family + "b"},
      {"x " + thumbs + china + "|", {K(KeyKind::kWordLeft)}, "x |" + thumbs + china},
  };
  for (const EditCase& edit : cases) Check(edit);
}

TEST(LineBuffer, KillsAndYanks) {
  const Key kill_end = K(KeyKind::kKillToEnd), kill_start = K(KeyKind::kKillToStart),
            kill_white = K(KeyKind::kKillWhiteSpaceWord), kill_before = K(KeyKind::kKillWordBefore),
            kill_after = K(KeyKind::kKillWordAfter), yank = K(KeyKind::kYank);
  const EditCase cases[] = {
      {"ab|cd", {kill_end}, "ab|", "cd"},
      {"ab|cd", {kill_start}, "|cd", "ab"},
      {"git commit -m|", {kill_white}, "git commit |", "-m"},
      {"foo bar   |", {kill_white}, "foo |", "bar   "},
      {"a\u3000b|", {kill_white}, "a\u3000|", "b"},
      {"中文，提交|", {kill_white}, "|", "中文，提交"},
      {"foo.bar|", {kill_white}, "|", "foo.bar"},
      {"foo.bar|", {kill_before}, "foo.|", "bar"},
      {"foo bar  |", {kill_before}, "foo |", "bar  "},
      {"提交信息，完整描述|", {kill_before}, "提交信息，|", "完整描述"},
      {"|foo bar", {kill_after}, "| bar", "foo"},
      {"foo| bar", {kill_after}, "foo|", " bar"},
      {"ab|cd", {kill_end, yank, yank}, "abcdcd|", "cd"},
      // Consecutive kills make one: backward ones in front, forward ones after.
      {"one two three|", {kill_white, kill_white, yank}, "one two three|", "two three"},
      {"|one two", {kill_after, kill_after}, "|", "one two"},
      {"ab|cd", {kill_end, kill_start}, "|", "abcd"},
      {"ab|cd", {kill_start, kill_end}, "|", "abcd"},
      {"a b c|", {kill_before, kill_white, kill_before}, "|", "a b c"},
      // A kill that finds nothing neither ends the run nor starts one, and
      // keeps what was killed before.
      {"a b|", {kill_white, kill_end, kill_white}, "|", "a b"},
      {"ab|", {kill_start, kill_start, yank}, "ab|", "ab"},
      {"ab|", {kill_white, yank, kill_end, kill_start}, "|", "ab"},
      // Yank with nothing killed changes nothing.
      {"ab|", {yank}, "ab|"},
      // A yank is no kill: the kill after it starts anew.
      {"a b|", {kill_white, yank, kill_white}, "a |", "b"},
  };
  for (const EditCase& c : cases) Check(c);
}

TEST(LineBuffer, EveryOtherKeyEndsARunOfKills) {
  const KeyKind others[] = {
      KeyKind::kText,      KeyKind::kEnter,     KeyKind::kLeft,  KeyKind::kRight,
      KeyKind::kWordLeft,  KeyKind::kWordRight, KeyKind::kHome,  KeyKind::kEnd,
      KeyKind::kBackspace, KeyKind::kDelete,    KeyKind::kCtrlD, KeyKind::kYank,
      KeyKind::kRedraw,    KeyKind::kUp,        KeyKind::kDown,  KeyKind::kTab,
  };
  for (KeyKind kind : others) {
    LineBuffer buffer = Buffer("one two three four|");
    ApplyKey(&buffer, K(KeyKind::kKillWhiteSpaceWord));
    ApplyKey(&buffer, kind == KeyKind::kText ? Text(" ") : K(kind));
    buffer.cursor = buffer.text.find("three") + 5;
    ApplyKey(&buffer, K(KeyKind::kKillWhiteSpaceWord));
    EXPECT_EQ(buffer.killed, "three") << static_cast<int>(kind);
    EXPECT_TRUE(buffer.killing);
  }
}

TEST(LineBuffer, KeysThatEditNothingChangeNothing) {
  for (KeyKind kind :
       {KeyKind::kEnter, KeyKind::kUp, KeyKind::kDown, KeyKind::kTab, KeyKind::kRedraw}) {
    LineBuffer buffer = Buffer("ab|c");
    buffer.killed = std::string("k");
    EXPECT_EQ(ApplyKey(&buffer, K(kind)), 3u);
    EXPECT_EQ(Marked(buffer), "ab|c");
    EXPECT_EQ(buffer.killed, "k");
  }
}

TEST(LineBuffer, InsertsTextAsItIs) {
  const EditCase cases[] = {
      {"|", {Text("fix")}, "fix|"},
      {"a|c", {Text("中文")}, "a中文|c"},
      {"a|b", {Text("b")}, "ab|b"},  // the text differs from the third byte on
      {"|",
       {Text("\xff\x01\t\x1b"
             "x")},
       "\xff\x01\t\x1b"
       "x|"},
      {"e|", {Text("\u0301")}, "e\u0301|"},
      // Typed bytes that make one character with what follows put the cursor
      // after it: it never stops inside a character.
      {"|\xb8\xad", {Text("\xe4")}, "\xe4\xb8\xad|"},
      {"|\u0301", {Text("e")}, "e\u0301|"},
      {"a|\xad", {Text("\xe4\xb8")}, "a\xe4\xb8\xad|"},
      // So does deleting what kept such bytes apart.
      {"\xe4X|\xb8\xad", {K(KeyKind::kBackspace)}, "\xe4\xb8\xad|"},
  };
  for (const EditCase& c : cases) Check(c);
}

TEST(LineBuffer, CharactersGoingBackMatchGoingForward) {
  const std::string texts[] = {
      "",
      "abc",
      "提交 信息",
      "e\u0301\u0302x\u0301",
      "\u0301\u0302a",  // marks with nothing before them: one character
      "\xe4\xb8\xe4\xb8\xad\x80\xff\xc0\xaf",
      "\x01\u0301\x7f\u0301\u200b",
      "\xf0\x9f\x98\x80\xf0\x9f\x98",
      "\u1100\u1161\u11a8\u1100",
      "\U0001F1E8\U0001F1F3\U0001F1E8x\U0001F1F3\U0001F1E8\U0001F1F3",
      "a\U0001F44D\U0001F3FD\U0001F468\u200d\U0001F469\u200d\U0001F467\u200d",
  };
  for (const std::string& text : texts) {
    std::set<size_t> forward = Boundaries(text);
    std::set<size_t> backward{text.size()};
    for (size_t at = text.size(); at > 0;) backward.insert(at = PreviousCharacter(text, at));
    EXPECT_EQ(forward, backward) << testing::PrintToString(text);
  }
}

// Random keys on random text: the text only ever changes as the key says,
// no byte is lost, the cursor stays on a boundary, and what ApplyKey says
// changed is what changed.
TEST(LineBuffer, RandomKeysKeepEveryByte) {
  const std::string pieces[] = {"a",          " ",          "中",         "文字",     "e\u0301",
                                "\u0301",     "\xff",       "\xe4",       "\xb8\xad", "\t",
                                "\u3000",     "，",         "\x01",       "\xc2\x85", "\U0001F600",
                                "x.y",        "\U0001F1E8", "\U0001F1F3", "\u200d",   "\U0001F3FD",
                                "\U0001F468", "\u0903"};
  std::mt19937 random(20261216);
  for (int session = 0; session < 200; ++session) {
    LineBuffer buffer;
    for (int step = 0; step < 60; ++step) {
      Key key;
      key.kind = static_cast<KeyKind>(random() % (static_cast<int>(KeyKind::kTab) + 1));
      if (key.kind == KeyKind::kText) {
        int count = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < count; ++i) key.text += pieces[random() % std::size(pieces)];
      }
      LineBuffer before = buffer;
      size_t same = ApplyKey(&buffer, key);
      ASSERT_EQ(same, CommonStart(before.text, buffer.text));
      ASSERT_LE(buffer.cursor, buffer.text.size());
      ASSERT_EQ(Boundaries(buffer.text).count(buffer.cursor), 1u)
          << testing::PrintToString(buffer.text) << " " << buffer.cursor;
      std::string removed;
      switch (key.kind) {
        case KeyKind::kText:
        case KeyKind::kYank: {
          std::string inserted = key.kind == KeyKind::kText ? key.text : before.killed;
          ASSERT_EQ(buffer.text, before.text.substr(0, before.cursor) + inserted +
                                     before.text.substr(before.cursor));
          ASSERT_GE(buffer.cursor, before.cursor + inserted.size());
          break;
        }
        case KeyKind::kBackspace:
        case KeyKind::kDelete:
        case KeyKind::kCtrlD:
        case KeyKind::kKillToEnd:
        case KeyKind::kKillToStart:
        case KeyKind::kKillWhiteSpaceWord:
        case KeyKind::kKillWordBefore:
        case KeyKind::kKillWordAfter: {
          // One piece taken out, whole characters of it, around the cursor.
          size_t from = CommonStart(before.text, buffer.text);
          size_t length = before.text.size() - buffer.text.size();
          ASSERT_LE(from + length, before.text.size());
          ASSERT_EQ(before.text.substr(0, from) + before.text.substr(from + length), buffer.text);
          bool kill = key.kind != KeyKind::kBackspace && key.kind != KeyKind::kDelete &&
                      key.kind != KeyKind::kCtrlD;
          if (kill && length > 0 && !before.killing) {
            // What was taken may start earlier than where the texts first
            // differ (taking "ab" out of "abab" at 0 looks like taking it at
            // 2), so compare it with a piece of the same length.
            ASSERT_EQ(buffer.killed.size(), length);
          }
          if (!kill) {
            ASSERT_EQ(buffer.killed, before.killed);
          }
          break;
        }
        default:
          ASSERT_EQ(buffer.text, before.text);
          ASSERT_EQ(buffer.killed, before.killed);
          break;
      }
    }
  }
}

TEST(IsWhiteSpace, IsWhatTrimmingRemoves) {
  // The editor's ^W and TrimSpace must agree on every code point.
  for (uint32_t cp = 0; cp < 0x110000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string utf8;
    if (cp < 0x80) {
      utf8 += static_cast<char>(cp);
    } else if (cp < 0x800) {
      utf8 += static_cast<char>(0xC0 | cp >> 6);
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      utf8 += static_cast<char>(0xE0 | cp >> 12);
      utf8 += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | cp >> 18);
      utf8 += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    }
    ASSERT_EQ(IsWhiteSpace(cp), TrimSpace(utf8).empty()) << std::hex << cp;
  }
}

}  // namespace
