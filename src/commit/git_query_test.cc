#include "commit/git_query.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(HeadTextOf, ReadsWhatRevListPrintsAndJudgesItsEncoding) {
  const std::string id = "commit 0123456789abcdef0123456789abcdef01234567\n";
  struct {
    std::string output;
    std::string message, encoding;
    bool utf8;
  } cases[] = {
      // No header: UTF-8, whatever the bytes (as the message was stored).
      {id + "\0fix(a): b\n\nbody\n\n"s, "fix(a): b\n\nbody\n", "", true},
      {id + "\0a\xff\n\n"s, "a\xff\n", "", true},
      {id + "UTF-8\0x\n\n"s, "x\n", "UTF-8", true},
      {id + "utf8\0x\n\n"s, "x\n", "utf8", true},
      // Converted by git: UTF-8 now, though new gits still name GBK.
      {id + "GBK\0\xe4\xbf\xae\xe5\xa4\x8d\n\n"s, "\xe4\xbf\xae\xe5\xa4\x8d\n", "GBK", true},
      // Not converted (an unknown name, a git without iconv): GBK bytes.
      {id + "GBK\0\xd0\xde\xb8\xb4\n\n"s, "\xd0\xde\xb8\xb4\n", "GBK", false},
      // A NUL of its own in the message stays in it.
      {id + "\0a\0b\n\n"s, "a\0b\n"s, "", true},
  };
  for (const auto& c : cases) {
    std::optional<HeadText> text = HeadTextOf(c.output);
    ASSERT_TRUE(text) << c.output;
    EXPECT_EQ(text->message, c.message) << c.output;
    EXPECT_EQ(text->encoding, c.encoding) << c.output;
    EXPECT_EQ(text->utf8, c.utf8) << c.output;
  }
  // Not what rev-list prints: read as no HEAD, never as a message.
  for (const std::string& output : {""s, "fix(a): b\n"s, id + "no NUL\n"s, id + "\0cut short"s})
    EXPECT_FALSE(HeadTextOf(output)) << output;
}

TEST(IsUtf8EncodingName, TakesTheNamesGitTakes) {
  for (const char* name : {"UTF-8", "utf-8", "UTF8", "utf8", "Utf-8"})
    EXPECT_TRUE(IsUtf8EncodingName(name));
  for (const char* name : {"", "GBK", "UTF-16", "utf-8 ", "ISO-8859-1"})
    EXPECT_FALSE(IsUtf8EncodingName(name)) << name;
}

}  // namespace
