#include "commit/staged_check.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/read_file.h"
#include "base/unique_fd.h"

namespace {

// The entry count of the index file at |path|, or nothing (|missing| set
// when there is no such file).
std::optional<uint64_t> HeaderCount(const std::string& path, bool* missing) {
  *missing = false;
  // Not blocking: a FIFO put in the index's place must not hold the start.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) {
    *missing = errno == ENOENT;
    return std::nullopt;
  }
  struct stat info;
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  unsigned char header[12];
  size_t got = 0;
  while (got < sizeof header) {
    ssize_t n = read(fd.get(), header + got, sizeof header - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<size_t>(n);
  }
  auto word = [&](int at) {
    return uint32_t{header[at]} << 24 | uint32_t{header[at + 1]} << 16 |
           uint32_t{header[at + 2]} << 8 | uint32_t{header[at + 3]};
  };
  if (std::string_view(reinterpret_cast<const char*>(header), 4) != "DIRC") return std::nullopt;
  if (uint32_t version = word(4); version < 2 || version > 4) return std::nullopt;
  return word(8);
}

// The git directory a ".git" file names ("gitdir: PATH", relative to the
// file's own directory), or empty.
std::string GitDirOfFile(const std::string& dir, const std::string& dot_git) {
  std::string content;
  struct stat info;
  if (ReadWholeFile(dot_git.c_str(), &content, &info) || content.size() > 4096) return "";
  constexpr std::string_view kPrefix = "gitdir: ";
  if (content.compare(0, kPrefix.size(), kPrefix) != 0) return "";
  content.erase(0, kPrefix.size());
  while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) content.pop_back();
  if (content.empty()) return "";
  return content[0] == '/' ? content : dir + "/" + content;
}

}  // namespace

std::string IndexPath() {
  if (const char* file = getenv("GIT_INDEX_FILE"); file && *file) return file;
  if (const char* dir = getenv("GIT_DIR"); dir && *dir) return std::string(dir) + "/index";
  std::vector<char> cwd(4096);
  if (!getcwd(cwd.data(), cwd.size())) return "";
  std::string dir = cwd.data();
  for (;;) {
    std::string dot_git = (dir == "/" ? "" : dir) + "/.git";
    struct stat info;
    if (stat(dot_git.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) return dot_git + "/index";
      std::string git_dir = S_ISREG(info.st_mode) ? GitDirOfFile(dir, dot_git) : "";
      return git_dir.empty() ? "" : git_dir + "/index";
    }
    if (dir == "/") return "";
    size_t slash = dir.rfind('/');
    dir = slash == 0 ? "/" : dir.substr(0, slash);
  }
}

std::optional<uint64_t> IndexEntries(const std::string& path) {
  bool missing;
  std::optional<uint64_t> count = HeaderCount(path, &missing);
  if (!count) {
    if (missing) return 0;  // no index yet: git takes it for an empty one
    return std::nullopt;
  }
  // A split index holds only what changed since its shared index, which
  // holds the rest. Which one it links is said at its end; the largest
  // stands for it.
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  if (DIR* listing = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(listing)) {
      if (std::string_view(entry->d_name).starts_with("sharedindex.")) {
        bool gone;
        std::optional<uint64_t> shared = HeaderCount(dir + "/" + entry->d_name, &gone);
        if (shared) *count = std::max(*count, *shared);
      }
    }
    closedir(listing);
  }
  return count;
}

void StagedCheck::Start() {
  if (git_) return;
  // An index not found is no reason not to ask: git knows where it is.
  if (std::string index = IndexPath(); !index.empty()) {
    std::optional<uint64_t> entries = IndexEntries(index);
    if (!entries || *entries > kMostIndexEntries) return;
  }
  const std::vector<std::string> args = {"diff", "--cached", "--quiet"};
  // A git that cannot be started says nothing: there is no hint.
  (void)runner_.Start(args, Subprocess::Errors::kDiscarded, &git_);
}

bool StagedCheck::TakeAnswer() {
  std::unique_ptr<GitProcess> git = std::move(git_);
  if (!git) return false;
  bool ended = false;
  MaybeFailure failure = git->TryReap(&ended);
  if (!ended) {
    if (git->running()) git->Stop(SIGKILL);
    return false;
  }
  // 0: the index is the same as HEAD; 1: it differs; anything else (no
  // repository, say) tells nothing.
  return !failure && git->end().succeeded();
}
