#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/git_runner.h"
#include "commit/git_reads.h"

// Runs `git ARGS...` to read something from the repository and returns what
// it printed on standard output, or nothing if git could not be found (on
// PATH, as for the commit) or started, or did not exit with status 0. git's
// standard input is the null device and its standard error is dropped: the
// caller decides what a missing answer means.
std::optional<std::string> GitOutput(const std::vector<std::string>& args,
                                     GitRunner& git = SystemGit());

// The same in two steps, so that reads that do not depend on each other run
// side by side: start them all, then take each answer.
class GitRead {
 public:
  // Starts `git ARGS...`; a git that cannot be started answers nothing.
  void Start(const std::vector<std::string>& args, GitRunner& git = SystemGit());
  // Waits for git to end; what GitOutput would have returned.
  std::optional<std::string> Answer();

 private:
  std::unique_ptr<GitProcess> git_;
};

// HEAD's message as the text an amendment starts from: in UTF-8, as git
// shows it. A commit made with i18n.commitEncoding=GBK (say) holds GBK bytes
// and says so in its encoding header; read raw they are no text at all.
struct HeadText {
  std::string message;
  // The commit's encoding header, empty if it has none (UTF-8).
  std::string encoding;
  // |message| is UTF-8: stored so, or turned into it by git. False when the
  // header names another encoding that git could not convert (an unknown
  // name, bytes that are not in it, a git built without iconv): the bytes
  // are then as stored and mean nothing as UTF-8.
  bool utf8 = true;
};
// Read in two steps (see GitRead), by `git rev-list --max-count=1
// --encoding=UTF-8 --format=%e%x00%B HEAD`: plumbing, so no log.* setting
// (log.showSignature prints gpg's words into the output) changes what it
// prints, and git 1.8.3 knows each of these. Nothing if there is no HEAD.
void StartHeadMessage(GitRead* read, GitRunner& git = SystemGit());
std::optional<HeadText> HeadMessageOf(GitRead* read);
// What that command printed, read (nothing if it is not what it prints).
std::optional<HeadText> HeadTextOf(std::string_view rev_list_output);
// Whether an encoding's name is one of UTF-8's, as git takes them.
bool IsUtf8EncodingName(std::string_view name);

// HEAD's commit id, from `git rev-parse -q --verify HEAD`; nothing if there
// is no commit yet (or no repository, or no git). Read before and after a
// commit, it tells whether the commit was made, whatever git's status says.
std::optional<std::string> HeadCommitId();
