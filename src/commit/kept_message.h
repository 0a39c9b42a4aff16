#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"

// Messages git refused (a pre-commit hook that failed, a missing signing
// key ...), kept so that nothing typed is lost: the next dialogue in that
// repository offers their answers again, and each can be committed by hand
// with the command the hint gives.
//
// Each refusal is kept in a file of its own, so that two terminals refused
// at once both keep theirs: in the repository's git directory as
// TIJIAO_KEPT_MSG-<UTC time>-<nanoseconds> (a worktree or a submodule has
// its own git directory), or, where that cannot be written, in tijiao's
// state directory under the repository's name. A file holds exactly the
// bytes git was given; how the commit was asked for (-amend, -S) is in a
// file beside it, the same name with ".how" added, only when it was asked
// for. A kept message goes once a commit holds it (see KeptMessageIsIn), or
// when it is past the bound (KeptPastTheBound).

// Where kept messages are: a directory, and the start of their names there.
struct KeptPlace {
  std::string dir;
  std::string prefix;
  // Whether |dir| is made (with its parents) if it is not there yet: the
  // state directory may be new, the git directory never is.
  bool make_dir = false;
};

// The git directory's place: |git_dir|, names "TIJIAO_KEPT_MSG-...".
KeptPlace GitDirPlace(std::string_view git_dir);

// The state directory's place for the repository whose git directory is
// |git_dir| (absolute): $XDG_STATE_HOME/tijiao, or ~/.local/state/tijiao
// when that is unset, empty or not absolute (as the XDG rules say); names
// begin with the repository's name and a hash of |git_dir|, so that two
// repositories of one name keep apart. Nothing if neither HOME nor
// XDG_STATE_HOME gives an absolute directory.
std::optional<KeptPlace> StatePlace(std::string_view git_dir);

// How the refused commit was asked for.
struct HowMade {
  bool amend = false;
  bool sign = false;
  // Kept by the prepare-commit-msg hook after its dialogue, before git went
  // on (its editor, the commit-msg check, signing): whether the commit will
  // be made is not known then.
  bool hook = false;
  bool operator==(const HowMade&) const = default;
};

// One kept message.
struct KeptMessage {
  std::string path;
  std::string text;
  HowMade how;
  // When it was kept (the file's modification time), in seconds.
  int64_t kept_at = 0;
};

// Keeps |message|, byte for byte, in |place| under a new name (into
// |*path|): written into a new private file (mode 0600, created exclusively,
// so never through a planted link), flushed, then given its name, which no
// other kept message has (nothing is ever replaced). The ".how" file goes
// first, so a reader never sees the message without it. On a failure
// nothing of it is left behind.
MaybeFailure KeepMessage(const KeptPlace& place, std::string_view message, HowMade how,
                         std::string* path);

// The messages kept in |place|, newest first: regular files, opened without
// following a symbolic link. Anything else, or a file that cannot be read,
// is as good as none. A message kept by an earlier tijiao, in one file named
// TIJIAO_KEPT_MSG, counts as the oldest.
std::vector<KeptMessage> ReadKeptMessages(const KeptPlace& place);

// Removes the kept message at |path| and its ".how" file; none there is no
// failure.
MaybeFailure RemoveKeptMessage(const std::string& path);

// How many kept messages a repository holds at most, and for how long: one
// that no commit has held by then goes, so that they do not pile up.
inline constexpr size_t kKeptAtMost = 20;
inline constexpr int64_t kKeptForSeconds = 30 * 24 * 60 * 60;

// Whether |messages[index]| (newest first, as ReadKeptMessages gives them) is
// past the bound at time |now|: older than kKeptForSeconds, or beyond the
// kKeptAtMost newest.
bool KeptPastTheBound(const std::vector<KeptMessage>& messages, size_t index, int64_t now);

// Whether the commit message |committed| (as git stored it) holds the kept
// message |kept|: the same once git's white-space cleanup (the one `git
// commit -F` does) has been applied to both. For a message the hook kept
// (|how|.hook), whose text git's editor may still have changed, the same
// header is enough.
bool KeptMessageIsIn(std::string_view kept, std::string_view committed, HowMade how = {});

// The command that commits a kept message by hand as tijiao would have:
// `git commit [--amend] [-S] --cleanup=whitespace -F PATH`, |shown_path| as
// it is to be shown. The cleanup keeps body lines that begin with "#", as
// tijiao's own `git commit -F` does.
std::string CommitByHand(HowMade how, std::string_view shown_path);
