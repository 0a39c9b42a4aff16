#pragma once

#include <string>
#include <vector>

// The program's arguments as UTF-8, whatever the system hands main(): on
// Linux the bytes main() was given, as they are; on Windows the command line
// as the system holds it (UTF-16, GetCommandLineW), split by the C runtime's
// rules, each argument in UTF-8, since main()'s own are in the ANSI code page
// and lose every character it lacks.
class ProgramArguments {
 public:
  ProgramArguments(int argc, char** argv);
  ProgramArguments(const ProgramArguments&) = delete;
  ProgramArguments& operator=(const ProgramArguments&) = delete;

  int argc() const { return static_cast<int>(pointers_.size()) - 1; }
  // Null-terminated, as main()'s; valid as long as this object.
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> owned_;  // empty where main()'s are used as given
  std::vector<char*> pointers_;
};
