#pragma once

#include <stdint.h>

#include <memory>
#include <optional>
#include <string>

#include "base/git_runner.h"

// Whether anything is staged for the commit, asked of git while the first
// question waits for its answer: `git diff --cached --quiet`, found and run
// as for the commit itself. Only a hint for the person at the terminal; git
// remains the judge when the commit is made.
//
// Its cost grows with the index (a second of CPU and a quarter of a GiB at
// a million files), and it is paid on every start: above kMostIndexEntries
// git is not asked, and nothing is said.
class StagedCheck {
 public:
  explicit StagedCheck(GitRunner& git = SystemGit()) : runner_(git) {}

  // Starts git, if the index is small enough to ask about (see IndexPath
  // and IndexEntries). A git that cannot be started says nothing, and
  // nothing is said of it.
  void Start();

  // True only if git has ended by now and said that nothing is staged. A git
  // still running is stopped and reaped: no question waits for it. Once
  // asked, it has been asked for good.
  bool TakeAnswer();

 private:
  GitRunner& runner_;
  std::unique_ptr<GitProcess> git_;  // while it is asked
};

// The most index entries for which git is asked: git takes some 0.2 s of
// CPU and 26 MiB there.
inline constexpr uint64_t kMostIndexEntries = 100000;

// The index git would read here, found as git finds it in the usual cases:
// GIT_INDEX_FILE; else "index" in GIT_DIR, or in the .git directory (or the
// one a .git file names) of the current directory or the nearest above it.
// Empty if none is found. Only a guess of git's (which heeds more), good
// enough for a hint's cost.
std::string IndexPath();

// How many entries the index at |path| holds, from its 12-byte header
// ("DIRC", the version, the count): 0 if there is no such file, as for git;
// nothing if it is not an index one can tell of (not a regular file, or not
// a header git writes). A split index counts the entries of its largest
// shared index ("sharedindex.*" beside it) as well.
std::optional<uint64_t> IndexEntries(const std::string& path);
