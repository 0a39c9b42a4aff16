#include "commit/output_relay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "base/white_space.h"

namespace {

// git's output as it reaches the relay: pieces of |text| cut at random
// places (a fixed seed), each taken only when the relay has room for it,
// and a reader taking at most |reader_pace| bytes after each piece (0: all
// that is ready). Returns all the relay gave to be shown.
struct Feed {
  OutputRelay::Limits limits;
  size_t longest_piece = 700;
  size_t reader_pace = 0;
  bool for_terminal = false;
  unsigned seed = 28;
  size_t most_kept = 0;  // the most the relay held at once, seen by the feed

  std::string Relay(std::string_view text, bool exited = true) {
    OutputRelay relay(limits, for_terminal);
    std::mt19937 random(seed);
    std::string shown;
    auto read = [&](size_t most) {
      std::string_view ready = relay.Ready();
      size_t n = std::min(ready.size(), most);
      shown.append(ready.substr(0, n));
      relay.Consume(n);
    };
    while (!text.empty()) {
      size_t room = relay.Room();
      if (room == 0) {
        // A reader that is slow still reads: the relay must have some
        // ready, or git and the reader would both wait for ever.
        EXPECT_FALSE(relay.Ready().empty());
        read(relay.Ready().size());
        continue;
      }
      size_t n = std::uniform_int_distribution<size_t>(1, longest_piece)(random);
      n = std::min({n, room, text.size()});
      relay.Add(text.substr(0, n));
      text.remove_prefix(n);
      most_kept = std::max(most_kept, relay.kept());
      read(reader_pace ? reader_pace : relay.Ready().size());
    }
    read(relay.Ready().size());
    return shown + relay.Finish(exited);
  }
};

// The parts one after the other (g++ 12 warns wrongly of a literal added
// to a string at -O3).
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) joined += part;
  return joined;
}

// Numbered lines of |width| bytes each, line feed included.
std::string Lines(int count, int width = 10) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string line = "line " + std::to_string(i);
    line.resize(static_cast<size_t>(width) - 1, '.');
    text += line + "\n";
  }
  return text;
}

// Splits what was shown of a cut output into the head, the count and the
// tail; fails if there is not exactly one cut line.
struct Cut {
  std::string head, tail;
  size_t left_out = 0;
};
Cut SplitAtCut(const std::string& shown) {
  Cut cut;
  size_t at = shown.find(kOutputCutBefore);
  EXPECT_NE(at, std::string::npos) << "no cut line";
  if (at == std::string::npos) return cut;
  EXPECT_EQ(shown.find(kOutputCutBefore, at + 1), std::string::npos) << "two cut lines";
  size_t number = at + kOutputCutBefore.size();
  size_t after = shown.find(kOutputCutAfter, number);
  EXPECT_NE(after, std::string::npos);
  cut.head = shown.substr(0, at);
  cut.left_out = std::stoul(shown.substr(number, after - number));
  cut.tail = shown.substr(after + kOutputCutAfter.size());
  return cut;
}

TEST(OutputRelay, OutputOfUsualSizeIsShownTrimmedByteForByte) {
  // White space of every length at both ends and inside, characters cut
  // across pieces, a slow reader and a fast one, pieces of any size.
  std::string chinese;
  for (int i = 0; i < 3000; ++i) chinese += i % 50 ? "提交\u3000" : "\n";
  const std::string texts[] = {
      "",
      " \n\t ",
      "[main abc1234] fix(parser): handle empty input\n 1 file changed\n",
      "\n\n  hook says: ok\n\n\u3000",
      Join({std::string(5000, ' '), "x", std::string(300, '\n'), "y", std::string(9000, '\n')}),
      chinese,
      Join({"\xe3\x80", Lines(800), "\xc2"}),  // bytes that never become characters: kept
      Lines(20000),                            // 200 KB: below the head
  };
  for (const std::string& text : texts) {
    for (size_t pace : {size_t{0}, size_t{3}, size_t{4096}}) {
      for (size_t piece : {size_t{1}, size_t{7}, size_t{65536}}) {
        Feed feed;
        feed.reader_pace = pace;
        feed.longest_piece = piece;
        if (piece == 1 && text.size() > 20000) continue;  // slow, and says no more
        EXPECT_EQ(feed.Relay(text), std::string(TrimSpace(text)) + "\n")
            << "text of " << text.size() << " bytes, pace " << pace << ", pieces " << piece;
      }
    }
  }
}

TEST(OutputRelay, AtATerminalControlsAreMarksAndColoursEndWithTheOutput) {
  // A hook's OSC title set and BS, git's summary with colours forced: at a
  // terminal only the colours act, and they are reset once the output is
  // over; trimmed as ever. On a pipe the bytes are as they came.
  const std::string text =
      "\n\x1b]0;pwned\x07lint\b\bok\n\x1b[33m[main 1a2b3c4]\x1b[m fix(s): t\n\n";
  for (size_t piece : {size_t{1}, size_t{5}, size_t{700}}) {
    Feed feed;
    feed.longest_piece = piece;
    feed.for_terminal = true;
    EXPECT_EQ(feed.Relay(text),
              "\xEF\xBF\xBD]0;pwned\xEF\xBF\xBDlint\xEF\xBF\xBD\xEF\xBF\xBDok\n"
              "\x1b[33m[main 1a2b3c4]\x1b[m fix(s): t\x1b[m\n")
        << "pieces of " << piece;
    feed.for_terminal = false;
    EXPECT_EQ(feed.Relay(text), std::string(TrimSpace(text)) + "\n");
  }
  Feed plain;
  plain.for_terminal = true;
  EXPECT_EQ(plain.Relay(" [main 1a2b3c4] fix(s): t \n"), "[main 1a2b3c4] fix(s): t\n");
}

TEST(OutputRelay, WhatIsCertainIsReadyAtOnce) {
  // A person watches hooks run: a line is shown as soon as it has come,
  // only its line feed held back, which more output may still follow.
  OutputRelay relay;
  relay.Add("\n  running checks...\n");
  EXPECT_EQ(relay.Ready(), "running checks...");
  relay.Consume(8);
  EXPECT_EQ(relay.Ready(), "checks...");
  relay.Consume(9);
  relay.Add("done\xe3\x80");  // perhaps U+3000, perhaps not
  EXPECT_EQ(relay.Ready(), "\ndone");
  relay.Consume(5);
  relay.Add("!");
  EXPECT_EQ(relay.Ready(), "\xe3\x80!");
  relay.Consume(3);
  EXPECT_EQ(relay.Finish(true), "\n");
}

TEST(OutputRelay, HowGitEndedDecidesTheLastLineFeed) {
  struct {
    std::string text;
    bool exited;
    std::string shown;
  } cases[] = {
      {"", true, "\n"},                      // an empty output prints an empty line
      {" \n", true, "\n"}, {"", false, ""},  // killed, and said nothing: nothing at all
      {" \n", false, ""},  {"partial", false, "partial\n"},
  };
  for (const auto& c : cases) {
    Feed feed;
    EXPECT_EQ(feed.Relay(c.text, c.exited), c.shown) << testing::PrintToString(c.text);
  }
}

TEST(OutputRelay, VeryLongOutputKeepsItsHeadAndTailAndCountsTheMiddle) {
  const std::string text = Join({"\n", Lines(100000), "\n\n"});  // 1 MB of lines
  const std::string trimmed(TrimSpace(text));
  for (size_t pace : {size_t{0}, size_t{100}}) {
    Feed feed;
    feed.limits = {.head = 1000, .tail = 300, .waiting = 256};
    feed.reader_pace = pace;
    std::string shown = feed.Relay(text);
    Cut cut = SplitAtCut(shown);
    // The head: whole lines, the first reaching the limit the last of them.
    EXPECT_EQ(cut.head, trimmed.substr(0, 1000));
    // The tail: whole lines, as many as fit in it, and the final line feed.
    ASSERT_FALSE(cut.tail.empty());
    EXPECT_EQ(cut.tail.back(), '\n');
    std::string tail = cut.tail.substr(0, cut.tail.size() - 1);
    EXPECT_EQ(tail, trimmed.substr(trimmed.size() - tail.size()));
    EXPECT_LE(tail.size(), 300u);
    EXPECT_GE(tail.size(), 290u);
    EXPECT_EQ(trimmed[trimmed.size() - tail.size() - 1], '\n');
    // The count: every byte neither in the head nor in the tail.
    EXPECT_EQ(cut.left_out, trimmed.size() - cut.head.size() - tail.size());
    // Memory: the head's waiting bytes and one line, the tail twice over,
    // one piece.
    EXPECT_LE(feed.most_kept, 256 + (4u << 10) + 2 * 300 + feed.longest_piece);
  }
}

TEST(OutputRelay, TheCutsFallBetweenCharactersWhenLinesAreTooLong) {
  // One line of Chinese with no line feed, far longer than a line may be:
  // the head ends and the tail begins between two characters.
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "提交说明";
  for (unsigned seed : {1u, 2u, 3u}) {
    Feed feed;
    feed.limits = {.head = 1001, .tail = 2999, .waiting = 512};
    feed.seed = seed;
    Cut cut = SplitAtCut(feed.Relay(text));
    EXPECT_EQ(cut.head.size() % 3, 1u);  // the characters, then a line feed
    EXPECT_EQ(cut.head.back(), '\n');
    std::string head = cut.head.substr(0, cut.head.size() - 1);
    EXPECT_EQ(head, text.substr(0, head.size()));
    EXPECT_GE(head.size(), 1001u);
    EXPECT_LE(head.size(), 1001u + (4u << 10));
    std::string tail = cut.tail.substr(0, cut.tail.size() - 1);
    EXPECT_EQ(tail.size() % 3, 0u);
    EXPECT_EQ(tail, text.substr(text.size() - tail.size()));
    EXPECT_EQ(cut.left_out, text.size() - head.size() - tail.size());
  }
}

TEST(OutputRelay, WhiteSpaceAtTheEndIsNotCountedAsLeftOut) {
  // More white space at the end than the tail holds: it is trimmed, as it
  // would have been, and the count is of the bytes that were output.
  const std::string lines = Lines(500);
  const std::string text = Join({lines, std::string(100000, '\n'), "\u3000 \t"});
  Feed feed;
  feed.limits = {.head = 1000, .tail = 300, .waiting = 256};
  Cut cut = SplitAtCut(feed.Relay(text));
  EXPECT_EQ(cut.head, lines.substr(0, 1000));
  ASSERT_FALSE(cut.tail.empty());
  std::string tail = cut.tail.substr(0, cut.tail.size() - 1);
  EXPECT_GE(tail.size(), 290u);  // the last lines, not pushed out by the white space
  EXPECT_EQ(tail, lines.substr(lines.size() - 1 - tail.size(), tail.size()));
  EXPECT_EQ(cut.left_out, lines.size() - 1 - cut.head.size() - tail.size());

  // Nothing but white space after the head: nothing was left out.
  Feed quiet;
  quiet.limits = feed.limits;
  std::string head = Lines(100);
  EXPECT_EQ(quiet.Relay(head + std::string(100000, ' ')), head);
}

TEST(OutputRelay, ALongRunOfWhiteSpaceWaitsInBoundedMemory) {
  // More white space than may wait, then text: shown whole when what
  // follows fits in the tail, and the reader never finds nothing ready
  // while the relay has no room.
  Feed feed;
  feed.limits = {.head = 100000, .tail = 3000, .waiting = 256};
  std::string text = Join({"a", std::string(2000, ' '), "\u3000b"});
  EXPECT_EQ(feed.Relay(text), text + "\n");
  EXPECT_LE(feed.most_kept, size_t{2} * 3000 + feed.longest_piece);

  feed.reader_pace = 1;
  std::string longer = Join({"a", std::string(100000, '\n'), "b"});
  Cut cut = SplitAtCut(feed.Relay(longer));
  EXPECT_EQ(cut.head, "a\n");
  EXPECT_EQ(cut.tail, std::string(2998, '\n') + "b\n");  // from a line's start
  EXPECT_EQ(cut.left_out, longer.size() - 1 - 2999);
  EXPECT_LE(feed.most_kept, 256 + 2 * 3000 + feed.longest_piece);
}

TEST(OutputRelay, AReaderThatHasGoneDropsTheRest) {
  OutputRelay relay;
  relay.Add("some output\n");
  relay.Drop();
  EXPECT_EQ(relay.Ready(), "");
  for (int i = 0; i < 1000; ++i) {
    EXPECT_GT(relay.Room(), 0u);  // git is still drained
    relay.Add(std::string(4096, 'x'));
  }
  EXPECT_EQ(relay.kept(), 0u);
  EXPECT_EQ(relay.Finish(true), "");
}

}  // namespace
