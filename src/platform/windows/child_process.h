#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <string>
#include <vector>

// One program started the way git is to be started on Windows, and waited
// for in one thread:
//  - by CreateProcessW with the command line of CommandLineOf, never through
//    cmd.exe;
//  - standard input the null device; standard output into a pipe of ours,
//    standard error into the same one, to the null device, or into a pipe
//    of its own; no other handle of this process inherited (the list of
//    handles to inherit holds just those), as no descriptor but 0 to 2 is
//    on Linux;
//  - sharing this console and its process group, so that a Ctrl-C typed
//    there reaches git as well as us, as on Linux;
//  - in a job object that ends every process in it when its last handle is
//    closed: whatever way this process goes, nothing git started stays.
// Our ends of the pipes are overlapped named pipes, so that both are read
// as they fill while the process handle is waited on: a child that writes
// much to one never waits on the other.
class ChildProcess {
 public:
  enum class Errors { kWithOutput, kDiscarded, kApart };

  ChildProcess() = default;
  // Ends the child (and all it started) if it is still running.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts |path| with |argv| (argument zero included). 0, or the Windows
  // error code of the step that failed.
  DWORD Start(const std::wstring& path, const std::vector<std::wstring>& argv, Errors errors);

  // Reads the output (and the errors apart, into |errors|) as they come and
  // waits until the child has ended and both pipes are at their end, or
  // until |timeout_ms| have passed. True once it has ended, with its exit
  // code in |*exit_code|.
  bool Wait(DWORD timeout_ms, std::string* output, std::string* errors, DWORD* exit_code);

  // Ends the child and every process in its job with |code|.
  void Terminate(UINT code);

  DWORD pid() const { return pid_; }

 private:
  struct Pipe {
    HANDLE ours = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    OVERLAPPED overlapped = {};
    char buffer[65536];
    bool pending = false;
    bool open() const { return ours != INVALID_HANDLE_VALUE; }
  };
  DWORD OpenPipe(Pipe* pipe, HANDLE* child_end);
  // Takes what a finished read brought and starts the next one; closes the
  // pipe at its end.
  void Pump(Pipe* pipe, std::string* into);
  void Close(Pipe* pipe);

  HANDLE process_ = nullptr;
  HANDLE job_ = nullptr;
  DWORD pid_ = 0;
  bool ended_ = false;
  Pipe output_, errors_;
};
