#include "cli/pre_receive_hook.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/display_text.h"
#include "base/path.h"
#include "base/read_file.h"
#include "base/trace.h"
#include "base/write_all.h"
#include "commit/commits_check.h"
#include "commit/git_query.h"
#include "questionnaire/prompts.h"

namespace {

void Say(std::string_view text) {
  (void)WriteAll(STDERR_FILENO, text);  // the exit status says it as well
}

// A failure's text as a terminal may show it, line by line: it quotes git.
std::string Shown(const Failure& failure) {
  std::string shown;
  std::string_view text = failure.text;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    if (!shown.empty()) shown += "\n  ";
    shown += SanitizeForDisplay(text.substr(at, end - at));
    at = end + 1;
  }
  return shown + "\n";
}

bool IsNullId(std::string_view id) {
  return !id.empty() && id.find_first_not_of('0') == std::string_view::npos;
}

bool IsHexId(std::string_view id) {
  return (id.size() == 40 || id.size() == 64) &&
         id.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

int CheckPush() {
  std::string input;
  if (int error = ReadToEnd(STDIN_FILENO, &input)) {
    Say(std::string(kPushNotChecked) + Shown(SystemFailure("read", "standard input", error)));
    return 2;
  }
  std::vector<std::string> revisions;
  std::unordered_set<std::string> seen;
  for (size_t at = 0; at < input.size();) {
    size_t end = input.find('\n', at);
    if (end == std::string::npos) end = input.size();
    std::string_view line = std::string_view(input).substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    size_t first = line.find(' ');
    size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    std::string_view old_id = line.substr(0, first);
    std::string_view new_id =
        second == std::string_view::npos ? "" : line.substr(first + 1, second - first - 1);
    std::string_view ref = second == std::string_view::npos ? "" : line.substr(second + 1);
    if (!IsHexId(old_id) || !IsHexId(new_id) || ref.empty()) {
      Say(std::string(kRefLineNotRead) + SanitizeForDisplay(line) + "\n");
      return 2;
    }
    bool let_through =
        IsNullId(new_id) || ref.starts_with("refs/tags/") || ref.starts_with("refs/notes/");
    if (Tracing())
      TraceLine() << "pre-receive: " << Quoted{std::string(ref)}
                  << (IsNullId(new_id) ? " deleted" : "")
                  << (let_through ? ": let through" : ": checked");
    if (!let_through && seen.insert(std::string(new_id)).second) revisions.emplace_back(new_id);
  }
  if (revisions.empty()) return 0;
  revisions.insert(revisions.end(), {"--not", "--all"});

  CommitsCheck check;
  if (MaybeFailure failure = CheckCommits(revisions, {}, SystemGit(), &check)) {
    Say(std::string(kPushNotChecked) + Shown(*failure));
    return 2;
  }
  if (Tracing())
    TraceLine() << "pre-receive: " << check.checked << " new commits, " << check.refused
                << " refused";
  if (check.refused == 0) return 0;
  Say(RefusedCommitsReport(check, ""));
  // GitLab's own pages (its web editor, the merge button, its API) show a
  // refusing hook's words only from lines that begin with GL-HOOK-ERR:,
  // and it says which way a change came in GL_PROTOCOL ("web" for those;
  // "ssh" and "http" for pushes, where git relays the report above).
  const char* protocol = getenv("GL_PROTOCOL");
  if (protocol && strcmp(protocol, "web") == 0)
    Say(std::string(kGitLabWebRefusal) + std::to_string(check.refused) +
        std::string(kGitLabWebRefusalOldest) + ShortId(check.oldest_refused) + "\n");
  return 1;
}

// The commit |revision| names, as a full id; nothing if there is none.
std::optional<std::string> CommitId(const std::string& revision) {
  std::optional<std::string> id =
      GitOutput({"rev-parse", "--verify", "-q", revision + "^{commit}"});
  while (id && !id->empty() && id->back() == '\n') id->pop_back();
  if (id && !IsHexId(*id)) return std::nullopt;
  return id;
}

// The commits a shallow clone holds without their parents, from the git
// directory's "shallow" file (in the main one's, for a linked work tree),
// into |shallow|; none in a whole clone. A file that is there and cannot
// be read is a failure: taken for a whole clone, a range cut short would
// pass.
MaybeFailure ShallowCommits(std::string git_dir, std::unordered_set<std::string>* shallow) {
  std::string common;
  struct stat info;
  if (!ReadWholeFile(JoinPath(git_dir, "commondir").c_str(), &common, &info)) {
    while (!common.empty() && common.back() == '\n') common.pop_back();
    git_dir = common.starts_with("/") ? common : JoinPath(git_dir, common);
  }
  std::string path = JoinPath(git_dir, "shallow");
  if (lstat(path.c_str(), &info) != 0 && errno == ENOENT) return std::nullopt;
  std::string list;
  if (MaybeFailure failure = ReadWholeFile(path.c_str(), &list, &info)) return failure;
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    shallow->emplace(list, at, end - at);
    at = end + 1;
  }
  return std::nullopt;
}

int CheckRange(std::string_view range) {
  size_t dots = range.find("..");
  std::string base(range.substr(0, dots));
  std::string tip(dots == std::string_view::npos ? "" : range.substr(dots + 2));
  // A revision that begins with "-" would be one of git's options.
  if (dots == std::string_view::npos || base.empty() || range.find("...") != std::string::npos ||
      base.front() == '-' || tip.starts_with("-")) {
    Say(kPreReceiveUsage);
    return 2;
  }
  if (tip.empty()) tip = "HEAD";
  // Outside a repository every revision would be missing: said as it is.
  std::optional<std::string> git_dir = GitOutput({"rev-parse", "--git-dir"});
  if (!git_dir) {
    Say(std::string(kRangeNotChecked) + std::string(kNotInRepository));
    return 2;
  }
  while (!git_dir->empty() && git_dir->back() == '\n') git_dir->pop_back();
  std::optional<std::string> base_id = CommitId(base);
  if (!base_id || IsNullId(*base_id)) {
    Say(std::string(kRangeBaseMissing) + SanitizeForDisplay(base) +
        std::string(kRangeBaseMissingEnd));
    return 2;
  }
  std::optional<std::string> tip_id = CommitId(tip);
  if (!tip_id) {
    Say(std::string(kRangeTipMissing) + SanitizeForDisplay(tip) + "\n");
    return 2;
  }
  std::unordered_set<std::string> shallow;
  if (MaybeFailure failure = ShallowCommits(*git_dir, &shallow)) {
    Say(std::string(kRangeNotChecked) + Shown(*failure));
    return 2;
  }
  CommitsCheck check;
  if (MaybeFailure failure =
          CheckCommits({*tip_id, "--not", *base_id}, shallow, SystemGit(), &check)) {
    Say(std::string(kRangeNotChecked) + Shown(*failure));
    return 2;
  }
  if (Tracing())
    TraceLine() << "pre-receive: range " << Quoted{std::string(range)} << ", " << check.checked
                << " commits, " << check.refused << " refused"
                << (check.cut_at.empty() ? "" : ", cut by a shallow clone");
  if (check.refused > 0) Say(RefusedCommitsReport(check, range));
  if (!check.cut_at.empty())
    Say(std::string(kRangeCut) + ShortId(check.cut_at) + std::string(kRangeCutEnd));
  if (check.refused > 0) return 1;
  if (!check.cut_at.empty()) return 2;
  (void)WriteAll(STDOUT_FILENO, "tijiao: " + SanitizeForDisplay(range) + ": " +
                                    std::to_string(check.checked) + std::string(kRangeAccepted));
  return 0;
}

}  // namespace

int PreReceiveHookMain(int argc, char** argv) {
  if (argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0)) {
    (void)WriteAll(STDOUT_FILENO, kPreReceiveUsage);  // asked for: nothing else to do
    return 0;
  }
  if (argc == 2) return CheckRange(argv[1]);
  // git always gives the lines on a pipe; a terminal means a person, who
  // is better told how to run it than left waiting for input.
  if (argc > 2 || isatty(STDIN_FILENO)) {
    Say(kPreReceiveUsage);
    return 2;
  }
  return CheckPush();
}
