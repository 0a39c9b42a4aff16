#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/unique_fd.h"

// A file that must not outlive the run. Its owner removes it on every way
// out: Remove() says whether that worked, and the destructor removes it if
// nobody asked. Signals that would end the process are the creator's to
// hold off while the file exists (GitCommit keeps them blocked, except
// while it waits for git, where they are only recorded).
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() { (void)Remove(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }

  // Closes the file, then removes it by its path. Nothing to do once done.
  MaybeFailure Remove();

  // Puts the file in |target|'s place, whole or not at all: its content is
  // flushed to the disk, then it is renamed over |target| (which must be on
  // the same file system). Once that worked there is nothing left to remove;
  // on a failure the file is still this object's and |target| as it was.
  MaybeFailure Replace(const std::string& target);
  // The same for a |target| that must not exist yet: nothing there is ever
  // replaced. A name that is taken sets |*taken| (the file is still this
  // object's), so the caller can pick another.
  MaybeFailure PlaceNew(const std::string& target, bool* taken);

 private:
  friend MaybeFailure CreateTempFile(std::string_view, std::string_view, uint32_t (*)(), TempFile*);
  UniqueFd fd_;
  std::string path_;
};

// How many names CreateTempFile tries before it gives up.
inline constexpr int kTempNameTries = 10000;

// Where temporary files go: $TMPDIR, or /tmp when it is unset or empty.
std::string TempDir();

// A random 32-bit number from the system's random source.
uint32_t RandomName();

// Creates |dir|/|prefix|N, N a decimal number from |next_random|, exclusively,
// read-write, mode 0600, close-on-exec, into the empty |file|. A name that is
// taken makes it draw again, up to kTempNameTries names.
MaybeFailure CreateTempFile(std::string_view dir, std::string_view prefix,
                            uint32_t (*next_random)(), TempFile* file);

// Writes all of |content| into |file|. A file-size limit would otherwise end
// the process by SIGXFSZ in the middle of the write; with the signal ignored
// for the write the limit comes back as a failure to report.
MaybeFailure WriteContent(const TempFile& file, std::string_view content);
