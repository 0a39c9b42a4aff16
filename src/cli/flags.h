#pragma once

#include <string>
#include <string_view>

// The program's options, all false unless set on the command line.
struct Options {
  bool amend = false;   // git commit --amend
  bool S = false;       // git commit -S
  bool author = false;  // print the about screen instead of the dialogue
};

struct FlagParse {
  enum Outcome { kOk, kHelp, kError } outcome = kOk;
  Options options;
  std::string error;  // the one-line message, for kError
};

// Parses the arguments after the program's name (|argc| and |argv| as main
// gets them). Options are -name or --name, booleans alone or as -name=value.
// Parsing ends at the first argument that is not an option, at "-", or after
// "--"; what follows is ignored.
FlagParse ParseFlags(int argc, const char* const* argv);

// The listing printed for -h and after an error, for a program invoked as
// |program|.
std::string UsageListing(std::string_view program);
