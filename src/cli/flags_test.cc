#include "cli/flags.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

FlagParse Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "tijiao");
  return ParseFlags(static_cast<int>(args.size()), args.data());
}

struct OkCase {
  std::vector<const char*> args;
  bool amend, S, author;
};

TEST(ParseFlags, SetsOptions) {
  const OkCase cases[] = {
      {{}, false, false, false},
      {{"-amend"}, true, false, false},
      {{"--amend"}, true, false, false},
      {{"-amend=false"}, false, false, false},
      {{"-S=1"}, false, true, false},
      {{"--S=T"}, false, true, false},
      {{"-author", "-amend"}, true, false, true},
      // Parsing stops at the first non-option; the rest is ignored.
      {{"x", "-amend"}, false, false, false},
      {{"-amend", "false", "-S"}, true, false, false},
      {{"-amend", "--", "-S"}, true, false, false},
      {{"-amend", "-", "-S"}, true, false, false},
      {{"-amend", "", "-S"}, true, false, false},
      // Later settings win.
      {{"-amend", "-amend=0"}, false, false, false},
      {{"-S=f", "-S"}, false, true, false},
      // Garbage after the end is never looked at.
      {{"--", "-nope", "---x"}, false, false, false},
  };
  for (const OkCase& c : cases) {
    FlagParse p = Parse(c.args);
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(p.outcome, FlagParse::kOk) << label << ": " << p.error;
    EXPECT_EQ(p.options.amend, c.amend) << label;
    EXPECT_EQ(p.options.S, c.S) << label;
    EXPECT_EQ(p.options.author, c.author) << label;
  }
}

TEST(ParseFlags, AcceptsEveryBooleanSpelling) {
  for (const char* yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    std::string arg = std::string("-amend=") + yes;
    FlagParse p = Parse({arg.c_str()});
    EXPECT_EQ(p.outcome, FlagParse::kOk) << arg;
    EXPECT_TRUE(p.options.amend) << arg;
  }
  for (const char* no : {"0", "f", "F", "false", "FALSE", "False"}) {
    std::string arg = std::string("-amend=") + no;
    FlagParse p = Parse({"-amend", arg.c_str()});
    EXPECT_EQ(p.outcome, FlagParse::kOk) << arg;
    EXPECT_FALSE(p.options.amend) << arg;
  }
}

TEST(ParseFlags, AsksForHelp) {
  for (const char* arg : {"-h", "--h", "-help", "--help", "-h=x", "--help=1"}) {
    EXPECT_EQ(Parse({arg}).outcome, FlagParse::kHelp) << arg;
  }
  // Help comes only where parsing reaches it.
  EXPECT_EQ(Parse({"-amend", "-h"}).outcome, FlagParse::kHelp);
  EXPECT_EQ(Parse({"x", "-h"}).outcome, FlagParse::kOk);
}

struct ErrorCase {
  std::vector<const char*> args;
  const char* message;
};

TEST(ParseFlags, ReportsErrors) {
  const ErrorCase cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"-s"}, "flag provided but not defined: -s"},
      {{"--Amend=1"}, "flag provided but not defined: -Amend"},
      {{"-amend", "-x=1"}, "flag provided but not defined: -x"},
      {{"-H"}, "flag provided but not defined: -H"},
      {{"-amend=yes"}, "invalid boolean value \"yes\" for -amend: parse error"},
      {{"-S="}, "invalid boolean value \"\" for -S: parse error"},
      {{"--author=a=b"}, "invalid boolean value \"a=b\" for -author: parse error"},
      {{"-amend=\xff\n"}, "invalid boolean value \"\\xff\\n\" for -amend: parse error"},
      {{"---amend"}, "bad flag syntax: ---amend"},
      {{"-=1"}, "bad flag syntax: -=1"},
      {{"--="}, "bad flag syntax: --="},
      {{"-amend", "---"}, "bad flag syntax: ---"},
  };
  for (const ErrorCase& c : cases) {
    FlagParse p = Parse(c.args);
    EXPECT_EQ(p.outcome, FlagParse::kError) << c.message;
    EXPECT_EQ(p.error, c.message);
  }
}

TEST(UsageListing, ListsOptionsByName) {
  EXPECT_EQ(UsageListing("./build/tijiao"),
            "Usage of ./build/tijiao:\n"
            "  -S\t对commit进行签名\n"
            "  -amend\n"
            "    \t覆盖上次提交信息\n"
            "  -author\n"
            "    \t关于本软件开发者\n");
}

}  // namespace
