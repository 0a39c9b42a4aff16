#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"

namespace {

const char* NameOf(KeyKind kind) {
  switch (kind) {
    case KeyKind::kText: return "Text";
    case KeyKind::kEnter: return "Enter";
    case KeyKind::kLeft: return "Left";
    case KeyKind::kRight: return "Right";
    case KeyKind::kWordLeft: return "WordLeft";
    case KeyKind::kWordRight: return "WordRight";
    case KeyKind::kHome: return "Home";
    case KeyKind::kEnd: return "End";
    case KeyKind::kBackspace: return "Backspace";
    case KeyKind::kDelete: return "Delete";
    case KeyKind::kCtrlD: return "CtrlD";
    case KeyKind::kKillToEnd: return "KillToEnd";
    case KeyKind::kKillToStart: return "KillToStart";
    case KeyKind::kKillWhiteSpaceWord: return "KillWhiteSpaceWord";
    case KeyKind::kKillWordBefore: return "KillWordBefore";
    case KeyKind::kKillWordAfter: return "KillWordAfter";
    case KeyKind::kYank: return "Yank";
    case KeyKind::kRedraw: return "Redraw";
    case KeyKind::kUp: return "Up";
    case KeyKind::kDown: return "Down";
    case KeyKind::kTab: return "Tab";
    case KeyKind::kPaste: return "Paste";
    case KeyKind::kLineBreak: return "LineBreak";
    case KeyKind::kLineFeed: return "LineFeed";
    case KeyKind::kControl: return "Control";
  }
  return "?";
}

// The keys in words, text keys with their bytes: "Text(ab) Left".
std::string Describe(const std::vector<Key>& keys) {
  std::string words;
  for (const Key& key : keys) {
    if (!words.empty()) words += ' ';
    words += NameOf(key.kind);
    bool has_text = key.kind == KeyKind::kText || key.kind == KeyKind::kPaste;
    if (has_text) words += "(" + key.text + ")";
    if (key.kind == KeyKind::kControl) {
      // (Appended piece by piece: g++ 12 warns of "(" + a string.)
      if (key.text.size() == 1) {
        words += '(';
        words += std::to_string(int{key.text[0]});
        words += ')';
      } else {
        words += "(not one byte)";
      }
    } else if (!has_text && !key.text.empty()) {
      words += "(unexpected text)";
    }
  }
  return words;
}

std::string DecodeAll(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed(bytes, &keys);
  return Describe(keys);
}

// The keys with consecutive text keys joined: feeding bytes in pieces may
// split a run of text, but must not change anything else.
std::vector<Key> JoinText(const std::vector<Key>& keys) {
  std::vector<Key> joined;
  for (const Key& key : keys) {
    if (key.kind == KeyKind::kText && !joined.empty() && joined.back().kind == KeyKind::kText) {
      joined.back().text += key.text;
    } else {
      joined.push_back(key);
    }
  }
  return joined;
}

// Whether |text| is valid UTF-8 but for 0xFF bytes.
bool WholeCharacters(std::string_view text) {
  while (!text.empty()) {
    uint32_t code_point;
    size_t length = DecodeUtf8(text, &code_point);
    if (length == 0 && text[0] != '\xff') return false;
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return true;
}

struct DecodeCase {
  std::string bytes;
  std::string keys;
};

TEST(KeyDecoder, SequencesTerminalsSend) {
  const DecodeCase cases[] = {
      // Arrows: xterm, VTE, kitty, Alacritty, tmux in normal cursor mode ...
      {"\x1b[A", "Up"},
      {"\x1b[B", "Down"},
      {"\x1b[C", "Right"},
      {"\x1b[D", "Left"},
      // ... and in application mode, and the Linux console, screen, rxvt.
      {"\x1bOA", "Up"},
      {"\x1bOB", "Down"},
      {"\x1bOC", "Right"},
      {"\x1bOD", "Left"},
      // Modifiers in xterm's form: Ctrl and Alt go by words.
      {"\x1b[1;5D", "WordLeft"},
      {"\x1b[1;5C", "WordRight"},
      {"\x1b[1;3D", "WordLeft"},
      {"\x1b[1;3C", "WordRight"},
      {"\x1b[1;7D", "WordLeft"},  // Ctrl-Alt
      {"\x1b[1;7C", "WordRight"},
      {"\x1b[1;2D", "Left"},  // Shift
      {"\x1b[1;2C", "Right"},
      {"\x1b[1;6D", "Left"},   // Ctrl-Shift
      {"\x1b[1;4C", "Right"},  // Alt-Shift
      {"\x1b[1;9D", "Left"},   // Meta
      {"\x1b[1;5A", "Up"},
      {"\x1b[1;3B", "Down"},
      // ... and in the older one.
      {"\x1b[5D", "WordLeft"},
      {"\x1b[5C", "WordRight"},
      {"\x1b[3D", "WordLeft"},
      {"\x1b[2C", "Right"},
      {"\x1bO5D", "WordLeft"},
      {"\x1bO5C", "WordRight"},
      // rxvt: Ctrl in application form goes by words, Shift by characters.
      {"\x1bOd", "WordLeft"},
      {"\x1bOc", "WordRight"},
      {"\x1b[d", "Left"},
      {"\x1b[c", "Right"},
      {"\x1b[a", "Up"},
      {"\x1b[b", "Down"},
      {"\x1bOa", "Up"},
      {"\x1bOb", "Down"},
      // Alt through a meta prefix (rxvt, and xterm with metaSendsEscape).
      {"\x1b\x1b[D", "WordLeft"},
      {"\x1b\x1b[C", "WordRight"},
      {"\x1b\x1bOD", "WordLeft"},
      {"\x1b\x1bOC", "WordRight"},
      {"\x1b\x1b[A", "Up"},
      {"\x1b\x1b[3~", "Delete"},
      // Home and End.
      {"\x1b[H", "Home"},
      {"\x1b[F", "End"},
      {"\x1bOH", "Home"},
      {"\x1bOF", "End"},
      {"\x1b[1~", "Home"},  // Linux console, screen, tmux
      {"\x1b[4~", "End"},
      {"\x1b[7~", "Home"},  // rxvt
      {"\x1b[8~", "End"},
      {"\x1b[1;5H", "Home"},
      {"\x1b[1;2F", "End"},
      {"\x1b[7^", "Home"},  // rxvt with Ctrl, Shift, both
      {"\x1b[8$", "End"},
      {"\x1b[7@", "Home"},
      // Delete, with or without modifiers.
      {"\x1b[3~", "Delete"},
      {"\x1b[3;5~", "Delete"},
      {"\x1b[3;2~", "Delete"},
      {"\x1b[3^", "Delete"},
      {"\x1b[3$", "Delete"},
      // Alt with a letter, with Backspace.
      {"\033b", "WordLeft"},
      {"\033B", "WordLeft"},
      {"\033f", "WordRight"},
      {"\033F", "WordRight"},
      {"\033d", "KillWordAfter"},
      {"\033D", "KillWordAfter"},
      {"\x1b\x7f", "KillWordBefore"},
      {"\x1b\x08", "KillWordBefore"},
      // Keypad Enter in application mode.
      {"\x1bOM", "Enter"},
      // Alt-Enter, also through a meta prefix: a line break in the answer.
      {"\x1b\r", "LineBreak"},
      {"\x1b\x1b\r", "LineBreak"},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(DecodeAll(c.bytes), c.keys) << testing::PrintToString(c.bytes);
    // Nothing of the sequence is left behind, and text after it is text.
    EXPECT_EQ(DecodeAll(c.bytes + "z"), c.keys + " Text(z)") << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, ControlKeys) {
  const DecodeCase cases[] = {
      {"\x01", "Home"},        {"\x02", "Left"},
      {"\x04", "CtrlD"},       {"\x05", "End"},
      {"\x06", "Right"},       {"\x08", "Backspace"},
      {"\x7f", "Backspace"},   {"\t", "Tab"},
      {"\n", "LineFeed"},      {"\r", "Enter"},
      {"\x0b", "KillToEnd"},   {"\x0c", "Redraw"},
      {"\x0e", "Down"},        {"\x10", "Up"},
      {"\x15", "KillToStart"}, {"\x17", "KillWhiteSpaceWord"},
      {"\x19", "Yank"},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(DecodeAll("a" + c.bytes + "b"), "Text(a) " + c.keys + " Text(b)")
        << testing::PrintToString(c.bytes);
  }
  // The others are no keys here, and never text.
  for (char control :
       std::string("\x00\x03\x07\x0f\x11\x12\x13\x14\x16\x18\x1a\x1c\x1d\x1e\x1f", 15))
    EXPECT_EQ(DecodeAll(std::string("a") + control + "b"), "Text(a) Text(b)") << int{control};
}

TEST(KeyDecoder, SkipsOtherSequencesWhole) {
  const std::string skipped[] = {
      "\x1b[201~",       // the end of a paste that never began
      "\x1b[I",          // focus in
      "\x1b[O",          // focus out
      "\x1b[2~",         // Insert
      "\x1b[5~",         // Page Up
      "\x1b[6;5~",       // Ctrl-Page Down
      "\x1b[15~",        // F5
      "\x1b[24;2~",      // Shift-F12
      "\x1b[1;5P",       // Ctrl-F1
      "\x1b[Z",          // Shift-Tab
      "\x1b[[A",         // Linux console F1
      "\x1b[[E",         // Linux console F5
      "\x1bOP",          // F1
      "\x1bOS",          // F4
      "\x1bOp",          // keypad 0 in application mode
      "\x1b[12;40R",     // a cursor position report
      "\x1b[?1;2c",      // a device attributes report
      "\x1b[>0;276;0c",  // a secondary one
      "\x1b[2$",         // rxvt Shift-Insert
      "\x1b[1 q",        // an intermediate byte
      "\x1b[3:2~",       // sub-parameters
      "\033x",           // Alt with a letter that means nothing here
      "\0331",          "\033 ",
      "\033\033x",      "\x1b[" + std::string(100, '1') + "D",  // longer than any key's
  };
  for (const std::string& bytes : skipped) {
    EXPECT_EQ(DecodeAll("a" + bytes + "bc"), "Text(a) Text(bc)") << testing::PrintToString(bytes);
  }
}

TEST(KeyDecoder, TextIsEveryPrintableByte) {
  const DecodeCase cases[] = {
      {"abc", "Text(abc)"},
      {"提交 信息", "Text(提交 信息)"},
      {"~ !\"#", "Text(~ !\"#)"},
      // Bytes that are not UTF-8 are text too, in the same key.
      {"a\xff\xfe\x80"
       "b\xe4\xb8",
       "Text(a\xff\xfe\x80"
       "b)"},  // the last two wait for more
      {"\xc0\xaf", "Text(\xc0\xaf)"},
      // Text before and after keys.
      {"ab\x1b[Dcd", "Text(ab) Left Text(cd)"},
      {"中\x02文", "Text(中) Left Text(文)"},
      // A control byte inside a sequence ends it and counts; a new ESC starts
      // a new one; bytes from 0x80 up are text.
      {"\x1b[1\rx", "Enter Text(x)"},
      {"\x1b[1;\x01"
       "D",
       "Home Text(D)"},
      {"\x1b[\x1b[D", "Left"},
      {"\x1bO\x7f", "Backspace"},
      {"\x1b[1中", "Text(中)"},
      {"\x1b中", "Text(中)"},  // Alt with a character the editor has no use for: its text kept
      {"\x1b[[\xe4\xb8\xad", "Text(中)"},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(DecodeAll(c.bytes), c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, ExtendedFormsOfKeys) {
  const DecodeCase cases[] = {
      // The kitty keyboard protocol: Enter with Shift or Alt is a line
      // break; plain, and on the keypad, Enter; with Ctrl nothing here.
      {"\x1b[13;2u", "LineBreak"},
      {"\x1b[13;3u", "LineBreak"},
      {"\x1b[13;4u", "LineBreak"},
      {"\x1b[13u", "Enter"},
      {"\x1b[57414u", "Enter"},
      {"\x1b[13;5u", ""},
      // xterm's modifyOtherKeys says the same in its own form.
      {"\x1b[27;2;13~", "LineBreak"},
      {"\x1b[27;5;99~", "Control(3)"},
      // Ctrl with a key: the byte it sends otherwise, for the editor to
      // take as the driver would; Caps Lock and Num Lock change nothing.
      {"\x1b[99;5u", "Control(3)"},
      {"\x1b[99;69u", "Control(3)"},
      {"\x1b[99;197u", "Control(3)"},
      {"\x1b[122;5u", "Control(26)"},
      {"\x1b[92;5u", "Control(28)"},
      {"\x1b[106;5u", "Control(10)"},
      {"\x1b[32;5u", "Control(0)"},
      {"\x1b[91;5u", "Control(27)"},
      {"\x1b[99;6u", "Control(3)"},  // Ctrl-Shift
      // Alt with a key, and with Ctrl too: as ESC and the key would be.
      {"\x1b[98;3u", "WordLeft"},
      {"\x1b[102;3u", "WordRight"},
      {"\x1b[100;3u", "KillWordAfter"},
      {"\x1b[98;4u", "WordLeft"},  // Alt-Shift
      {"\x1b[104;7u", "KillWordBefore"},
      {"\x1b[120;3u", ""},
      // Backspace, Tab and Escape in this form.
      {"\x1b[127u", "Backspace"},
      {"\x1b[127;3u", "KillWordBefore"},
      {"\x1b[127;5u", "Backspace"},
      {"\x1b[9u", "Tab"},
      {"\x1b[9;2u", ""},
      {"\x1b[27u", ""},
      // A text key in this form is its character, but with modifiers no
      // key the editor has.
      {"\x1b[20013u", "Text(中)"},
      {"\x1b[97;2u", ""},
      {"\x1b[99;9u", ""},     // Super
      {"\x1b[99;13u", ""},    // Super-Ctrl
      {"\x1b[55296u", ""},    // a surrogate: no character
      {"\x1b[1114112u", ""},  // past the last code point
      {"\x1b[133u", ""},      // a C1 control
      // The terminal's answers when asked: no keys.
      {"\x1b[?1u", ""},
      {"\x1b[?0u", ""},
      {"\x1b[>4;1m", ""},
  };
  for (const DecodeCase& c : cases) {
    std::string keys = c.keys.empty() ? "" : " " + c.keys;
    EXPECT_EQ(DecodeAll("a" + c.bytes + "b"), "Text(a)" + keys + " Text(b)")
        << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, AC1ControlIsAltWithItsControl) {
  // xterm's default eightBitInput, in UTF-8: Alt sets the eighth bit, so
  // Alt-Enter is U+008D and Alt-Backspace (^H) U+0088.
  const DecodeCase cases[] = {
      {"a\xc2\x8d"
       "b",
       "Text(a) LineBreak Text(b)"},
      {"a\xc2\x88"
       "b",
       "Text(a) KillWordBefore Text(b)"},
      {"a\xc2\x85"
       "b",
       "Text(a) Text(b)"},  // Alt-^E: nothing here
      {"\xc2\x80\xc2\x9f", ""},
      // Text around it stays text: no other character is one.
      {"\xc2\xa0\xc3\x8d\xe8\x99\x8d", "Text(\xc2\xa0\xc3\x8d\xe8\x99\x8d)"},
      {"中\xc2\x8d文", "Text(中) LineBreak Text(文)"},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(DecodeAll(c.bytes), c.keys) << testing::PrintToString(c.bytes);
  }
  // Cut after its first byte, it waits for the second.
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed("x\xc2", &keys);
  EXPECT_TRUE(decoder.pending());
  decoder.Feed("\x8dy", &keys);
  EXPECT_EQ(Describe(keys), "Text(x) LineBreak Text(y)");
}

TEST(KeyDecoder, ControlKeyNamesWhatEachByteIs) {
  for (int byte = 0; byte < 0x20; ++byte) {
    std::vector<Key> keys;
    KeyDecoder decoder;
    char one = static_cast<char>(byte);
    decoder.Feed(std::string_view(&one, 1), &keys);
    decoder.Flush(&keys);
    // Read between keys or in the extended form, a byte is the same key.
    std::string expected = keys.empty() ? "Control" : NameOf(keys[0].kind);
    EXPECT_EQ(NameOf(ControlKey(static_cast<unsigned char>(byte))), expected) << byte;
  }
  EXPECT_EQ(ControlKey(0x7f), KeyKind::kBackspace);
}

TEST(KeyDecoder, CarriageReturnAndLineFeedAreOneEnter) {
  const DecodeCase cases[] = {
      {"a\r\nb", "Text(a) Enter Text(b)"},
      {"\r\n\r\n", "Enter Enter"},
      // A line feed of its own is Ctrl-J, which the editor tells from Enter.
      {"\n\n", "LineFeed LineFeed"},
      {"\r\r", "Enter Enter"},
      {"\n\r", "LineFeed Enter"},
      {"\r\n\n", "Enter LineFeed"},
      {"\r\x1b[D\n", "Enter Left LineFeed"},
      {"\rx\n", "Enter Text(x) LineFeed"},
      {std::string("\r\0\n", 3), "Enter LineFeed"},
      {"\x1bOM\n", "Enter LineFeed"},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(DecodeAll(c.bytes), c.keys) << testing::PrintToString(c.bytes);
  }
  // The carriage return is remembered from one piece to the next.
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed("line\r", &keys);
  EXPECT_FALSE(decoder.pending());
  decoder.Feed("\nnext", &keys);
  EXPECT_EQ(Describe(keys), "Text(line) Enter Text(next)");
}

TEST(KeyDecoder, PiecesDecodeAsTheWhole) {
  // A bit of everything, with characters of two, three and four bytes.
  const std::string input =
      "a中\x1b[1;5D\r\nb\xe6\x96\x87\x1bOH\xff\x1b\x7f\x1b[200~粘贴\x1b[201~\x1b\x1b[C\x17"
      "é\x1b[3~\U0001F600\x1b[[B\x1b[3$x\x1bOd\r\r\n\x01\x1b"
      "b\u3000z\xc2\x8dy\x1b[13;2u\x1b[99;5u\n";
  KeyDecoder whole_decoder;
  std::vector<Key> whole;
  whole_decoder.Feed(input, &whole);
  EXPECT_FALSE(whole_decoder.pending());
  ASSERT_EQ(Describe(JoinText(whole)),
            "Text(a中) WordLeft Enter Text(b文) Home Text(\xff) KillWordBefore Paste(粘贴) "
            "WordRight KillWhiteSpaceWord Text(é) Delete Text(\U0001F600) Delete Text(x) WordLeft "
            "Enter Enter Home WordLeft Text(\u3000z) LineBreak Text(y) LineBreak Control(3) "
            "LineFeed");
  for (size_t i = 0; i <= input.size(); ++i) {
    for (size_t j = i; j <= input.size(); ++j) {
      KeyDecoder decoder;
      std::vector<Key> keys;
      decoder.Feed(std::string_view(input).substr(0, i), &keys);
      decoder.Feed(std::string_view(input).substr(i, j - i), &keys);
      decoder.Feed(std::string_view(input).substr(j), &keys);
      ASSERT_EQ(Describe(JoinText(keys)), Describe(JoinText(whole))) << "cut at " << i << ", " << j;
      // No character comes out in two keys: each key's text is whole
      // characters (and the one byte that is no character at all).
      for (const Key& key : keys) {
        if (key.kind == KeyKind::kText) {
          ASSERT_TRUE(WholeCharacters(key.text))
              << testing::PrintToString(key.text) << " cut at " << i << ", " << j;
        }
      }
    }
  }
}

TEST(KeyDecoder, ACharacterCutShortWaitsForItsEnd) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed("中\xe6", &keys);
  EXPECT_TRUE(decoder.pending());
  decoder.Feed("\x96", &keys);
  EXPECT_TRUE(decoder.pending());
  decoder.Feed("\x87!", &keys);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(Describe(keys), "Text(中) Text(文!)");

  // What cannot be finished any more is text as it is.
  keys.clear();
  decoder.Feed("x\xe6\x96", &keys);
  decoder.Feed("\x1b[D", &keys);
  EXPECT_EQ(Describe(keys), "Text(x) Text(\xe6\x96) Left");
}

TEST(KeyDecoder, FlushDropsUnfinishedSequencesAndKeepsText) {
  struct {
    std::string before, after_flush, keys;
  } cases[] = {
      {"\x1b", "b", "Text(b)"},  // a lone ESC: gone, no Alt-B
      {"\x1b\x1b", "[D", "Text([D)"},
      {"\x1b[", "D", "Text(D)"},
      {"\x1b[1;5", "D", "Text(D)"},
      {"\x1bO", "D", "Text(D)"},
      {"\x1b[[", "A", "Text(A)"},
      {"x\xe4\xb8", "\xad", "Text(x) Text(\xe4\xb8) Text(\xad)"},  // kept, never completed
      {"\xf0\x9f", "", "Text(\xf0\x9f)"},
      {"a\r", "\n", "Text(a) Enter LineFeed"},  // a ^J long after a ^M is a key of its own
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    decoder.Feed(c.before, &keys);
    decoder.Flush(&keys);
    EXPECT_FALSE(decoder.pending()) << testing::PrintToString(c.before);
    decoder.Feed(c.after_flush, &keys);
    EXPECT_EQ(Describe(keys), c.keys) << testing::PrintToString(c.before);
  }
  // Pending is what Flush would act on.
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed("abc", &keys);
  EXPECT_FALSE(decoder.pending());
  decoder.Feed("\x1b", &keys);
  EXPECT_TRUE(decoder.pending());
  decoder.Feed("[1", &keys);
  EXPECT_TRUE(decoder.pending());
  decoder.Feed("~", &keys);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(Describe(keys), "Text(abc) Home");
}

TEST(KeyDecoder, ABracketedPasteIsOneKeyWithEveryByte) {
  const DecodeCase cases[] = {
      {"\x1b[200~粘贴的文本\x1b[201~", "Paste(粘贴的文本)"},
      // Line breaks of every kind, and the keys a paste may hold, are its
      // text: none of them is a key.
      {"\x1b[200~first\r\nsecond\rthird\nfourth\x1b[201~", "Paste(first\r\nsecond\rthird\nfourth)"},
      {"\x1b[200~a\x1b[Db\x03\t\x04\x1b\x1b[201~", "Paste(a\x1b[Db\x03\t\x04\x1b)"},
      {"\x1b[200~\xff\xe4\xb8\x1b[201~", "Paste(\xff\xe4\xb8)"},  // broken bytes kept
      // Only the whole end marker ends it; a start marker inside is text.
      {"\x1b[200~a\x1b[201x\x1b[20~\x1b[200~b\x1b[201~", "Paste(a\x1b[201x\x1b[20~\x1b[200~b)"},
      // Keys before and after it are keys; a LF after a pasted CR is Ctrl-J.
      {"x\x1b[Dy\x1b[200~p\r\x1b[201~\nz\r",
       "Text(x) Left Text(y) Paste(p\r) LineFeed Text(z) Enter"},
      {"a\x1b[200~\x1b[201~b", "Text(a) Text(b)"},  // nothing pasted: no key
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(DecodeAll(c.bytes), c.keys) << testing::PrintToString(c.bytes);
  }
  // Cut anywhere, in up to three reads: the same keys, the paste whole.
  const std::string input = "ab\x1b[200~line one\r\nline 二\x1b[201~\rz";
  for (size_t i = 0; i <= input.size(); ++i) {
    for (size_t j = i; j <= input.size(); ++j) {
      KeyDecoder decoder;
      std::vector<Key> keys;
      decoder.Feed(std::string_view(input).substr(0, i), &keys);
      decoder.Feed(std::string_view(input).substr(i, j - i), &keys);
      decoder.Feed(std::string_view(input).substr(j), &keys);
      ASSERT_EQ(Describe(JoinText(keys)), "Text(ab) Paste(line one\r\nline 二) Enter Text(z)")
          << "cut at " << i << ", " << j;
    }
  }
}

TEST(KeyDecoder, APasteThatPausesIsHandedOutInPartsThatJoinUp) {
  // The rest of the paste is slow to come: Flush hands out what is there,
  // keeping back what the next bytes decide (a CR that may be half of a
  // CRLF, a start of the end marker, a character cut short).
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed("\x1b[200~", &keys);
  EXPECT_FALSE(decoder.pending()) << "nothing to hand out: nothing to wait for";
  decoder.Feed("abc\r", &keys);
  EXPECT_TRUE(decoder.pending());
  decoder.Flush(&keys);
  EXPECT_FALSE(decoder.pending());
  decoder.Feed("\nd中\xe6", &keys);
  decoder.Flush(&keys);
  decoder.Feed("\x96\x87\x1b[20", &keys);
  EXPECT_TRUE(decoder.pending());
  decoder.Flush(&keys);
  EXPECT_FALSE(decoder.pending());
  decoder.Feed("1~e\x1b[D", &keys);
  EXPECT_EQ(Describe(keys), "Paste(abc) Paste(\r\nd中) Paste(文) Text(e) Left");
  // A marker that turns out not to be one is pasted text after all.
  keys.clear();
  decoder.Feed("\x1b[200~x\x1b[2", &keys);
  decoder.Flush(&keys);
  decoder.Feed("0~\x1b[201~", &keys);
  EXPECT_EQ(Describe(keys), "Paste(x) Paste(\x1b[20~)");
}

TEST(KeyDecoder, ParametersTooLargeForAnyKeyAreHarmless) {
  EXPECT_EQ(DecodeAll("\x1b[1;99999999999999999999D"), "Left");
  EXPECT_EQ(DecodeAll("\x1b[99999999999999999999~x"), "Text(x)");
  EXPECT_EQ(DecodeAll("\x1b[;;;;5D"), "Left");
}

}  // namespace
