#pragma once

#include "base/subprocess.h"

// Whether anything is staged for the commit, asked of git while the first
// question waits for its answer: `git diff --cached --quiet`, found and run
// as for the commit itself. Only a hint for the person at the terminal; git
// remains the judge when the commit is made.
class StagedCheck {
 public:
  // Starts git. A git that cannot be started says nothing, and nothing is
  // said of it.
  void Start();

  // True only if git has ended by now and said that nothing is staged. A git
  // still running is stopped and reaped: no question waits for it. Once
  // asked, it has been asked for good.
  bool TakeAnswer();

 private:
  Subprocess git_;
  bool started_ = false;
};
