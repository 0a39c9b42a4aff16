#pragma once

#include <stddef.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "base/failure.h"
#include "base/git_runner.h"

// The layout check over commits already made: those a push adds to a
// repository, or those of a range in CI. Each message is judged by
// CheckMessage, as the commit-msg hook judges it, as git stored it (git
// cleaned it up when it made the commit).

// How many refused commits a report shows in full; the rest are counted.
inline constexpr size_t kRefusedShownInFull = 20;

struct CommitsCheck {
  size_t checked = 0;
  size_t refused = 0;
  // The first kRefusedShownInFull refused commits, oldest first, one
  // after another: the short id, then the lines RejectedHeaderLines gives.
  std::string shown;
  // The oldest refused commit's id, where a rebase to fix them starts.
  std::string oldest_refused;
  // A listed commit whose parents the repository does not hold (a
  // shallow clone's boundary, named in |shallow|): what lies behind it was
  // not looked at, so the check is not whole.
  std::string cut_at;
};

// Lists the commits of |revisions| (rev-list's arguments: ids, "A..B",
// "--not", "--all") through one `git rev-list`, read as it comes and never
// kept whole, and checks each message. Replacement refs are not followed:
// a pushed refs/replace/ would otherwise let a commit pass under another
// commit's message. A git that fails (its status, or an output not
// understood) is the failure, with what git said on standard error.
MaybeFailure CheckCommits(const std::vector<std::string>& revisions,
                          const std::unordered_set<std::string>& shallow, GitRunner& git,
                          CommitsCheck* check);

// What standard error says when |check| refused commits: one line in
// ASCII and one in Chinese that say how many, each of the commits shown,
// how many more there are, the layout, and how to fix them (a rebase with
// reword from the oldest, or an amendment for the last one) and go on.
// |range| is the range checked in CI ("BASE..TIP"), whose commits are
// published already; empty for a push, which is refused whole.
std::string RefusedCommitsReport(const CommitsCheck& check, std::string_view range);

// The short form of a commit id shown to the user: long enough to stay
// unique in a repository of millions of commits, as git's own abbreviation
// grows to be.
std::string ShortId(std::string_view id);
