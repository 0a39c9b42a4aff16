#include "commit/commits_check.h"

#include <errno.h>
#include <poll.h>

#include <memory>

#include "base/display_text.h"
#include "commit/commit_log_reader.h"
#include "commit/message_check.h"
#include "commit/rejection_report.h"

namespace {

// What of git's standard error a failure quotes: its complaint is a line or
// two, and a git gone wrong must not fill the memory.
constexpr size_t kErrorsKept = 4096;
// How much of git's output is taken at a time.
constexpr size_t kChunk = size_t{64} << 10;

void KeepErrors(std::string* errors, std::string* kept) {
  if (kept->size() < kErrorsKept) kept->append(*errors, 0, kErrorsKept - kept->size());
  errors->clear();
}

// The failure of a git that did not list the commits, in its own words.
Failure GitFailed(const GitProcess& git, const std::string& errors) {
  std::string text = git.end().exited
                         ? "git rev-list: exit status " + std::to_string(git.end().code)
                         : DescribeKilled(git.program(), git.end().code);
  std::string said = errors;
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  if (!said.empty()) text += "\n" + said;
  return Failure{text};
}

}  // namespace

std::string ShortId(std::string_view id) { return std::string(id.substr(0, 12)); }

MaybeFailure CheckCommits(const std::vector<std::string>& revisions,
                          const std::unordered_set<std::string>& shallow, GitRunner& git,
                          CommitsCheck* check) {
  // Oldest first, the order the commits were made in and the order a
  // rebase lists them in.
  std::vector<std::string> args = {"--no-replace-objects", "rev-list", "--reverse",
                                   "--encoding=UTF-8", "--format=%B%x00"};
  args.insert(args.end(), revisions.begin(), revisions.end());
  std::unique_ptr<GitProcess> process;
  if (MaybeFailure failure = git.Start(args, Subprocess::Errors::kApart, &process)) return failure;

  CommitLogReader reader([&](const LoggedCommit& commit) {
    ++check->checked;
    if (check->cut_at.empty() && shallow.count(commit.id)) check->cut_at = commit.id;
    MessageVerdict verdict = CheckMessage(commit.message_start);
    if (verdict.outcome != MessageVerdict::kRejected) return;
    if (check->refused++ == 0) check->oldest_refused = commit.id;
    if (check->refused <= kRefusedShownInFull)
      check->shown +=
          "提交 " + ShortId(commit.id) + ":\n" + RejectedHeaderLines(commit.message_start, verdict);
  });
  MaybeFailure broken;
  std::string chunk, errors, kept_errors;
  auto feed = [&] {
    if (!broken) broken = reader.Feed(chunk);
    chunk.clear();
  };
  // Both pipes are read as they fill: a git that writes much on one never
  // waits for the other to be read.
  for (;;) {
    struct pollfd fds[2];
    nfds_t count = 0;
    if (process->output_fd() >= 0) fds[count++] = {process->output_fd(), POLLIN, 0};
    if (process->errors_fd() >= 0) fds[count++] = {process->errors_fd(), POLLIN, 0};
    if (count == 0) break;
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      return SystemFailure("poll", process->program(), errno);  // its owner ends git
    }
    MaybeFailure read = process->ReadAvailable(&chunk, kChunk);
    feed();
    if (read) return read;
    read = process->ReadAvailableErrors(&errors);
    KeepErrors(&errors, &kept_errors);
    if (read) return read;
  }
  bool ended;
  MaybeFailure waited = process->Wait(std::nullopt, &chunk, &ended, &errors);
  feed();
  KeepErrors(&errors, &kept_errors);
  if (waited) return waited;
  if (!ended) return Failure{"git rev-list: did not end"};
  if (!process->end().succeeded()) return GitFailed(*process, kept_errors);
  if (broken) return broken;
  return reader.Finish();
}

std::string RefusedCommitsReport(const CommitsCheck& check, std::string_view range) {
  std::string count = std::to_string(check.refused);
  std::string report = "tijiao: " + count + (check.refused == 1 ? " commit" : " commits") +
                       " not in the layout type(scope): subject" +
                       (range.empty() ? ", push refused\n" : "\n");
  if (range.empty())
    report += "tijiao: 有 " + count + " 个提交的提交信息不合格式, 整个推送被拒绝, 仓库没有改变\n";
  else
    report +=
        "tijiao: " + SanitizeForDisplay(range) + " 中有 " + count + " 个提交的提交信息不合格式\n";
  report += check.shown;
  if (check.refused > kRefusedShownInFull)
    report += "另有 " + std::to_string(check.refused - kRefusedShownInFull) +
              " 个提交也不合格式, 未逐一列出\n";
  report += LayoutLines();
  report += "改正: git rebase -i " + ShortId(check.oldest_refused) +
            "~1 (从最早那个不合格式的提交之前开始; 它是第一个提交时用 git rebase -i --root),\n"
            "  把要改的提交所在行的 pick 改成 reword, 逐个改写提交信息;\n"
            "  只有最近一个提交要改时, 用 git commit --amend 即可\n";
  report += range.empty() ? "改好后再推送\n"
                          : "这些提交已经推送过, 改好后要用 git push --force-with-lease 推送\n";
  return report;
}
