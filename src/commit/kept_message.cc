#include "commit/kept_message.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "base/path.h"
#include "base/read_file.h"
#include "base/trace.h"
#include "base/unique_fd.h"
#include "commit/message_cleanup.h"
#include "commit/temp_file.h"

namespace {

// Named as git names its own message files there (COMMIT_EDITMSG).
constexpr std::string_view kKeptMessageName = "TIJIAO_KEPT_MSG";
constexpr std::string_view kHowSuffix = ".how";
// "-YYYYMMDD-HHMMSS-NNNNNNNNN": sorted by name, newest last.
constexpr size_t kStampSize = 1 + 8 + 1 + 6 + 1 + 9;

// The time part of a new name: UTC, to the nanosecond, so that names sort
// as the refusals happened whatever the time zone.
std::string Stamp(const struct timespec& now) {
  struct tm utc = {};
  time_t seconds = now.tv_sec;
  (void)gmtime_r(&seconds, &utc);
  char text[96];  // room for any values: the stamp is always 26 characters
  (void)snprintf(text, sizeof text, "-%04d%02d%02d-%02d%02d%02d-%09ld", utc.tm_year + 1900,
                 utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                 static_cast<long>(now.tv_nsec % 1000000000));
  return text;
}

bool IsStamp(std::string_view text) {
  if (text.size() != kStampSize) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 0 || i == 9 || i == 16;
    if (dash ? text[i] != '-' : (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

// 64-bit FNV-1a: only to tell apart two repositories of one name.
uint64_t Hash(std::string_view text) {
  uint64_t hash = 14695981039346656037u;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211u;
  return hash;
}

// The repository's name for a file name: the directory that holds ".git",
// or for any other git directory (a worktree's, a submodule's, a bare
// one's) its own last part; bytes that are not letters, digits, "-", "_",
// "." or part of UTF-8 become "_", and it is cut short at a character's
// start.
std::string RepositoryName(std::string_view git_dir) {
  std::string_view dir = git_dir;
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  auto last = [](std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
  };
  std::string_view name = last(dir);
  if (name == ".git") {
    std::string_view parent = dir.substr(0, dir.size() - name.size());
    while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
    name = last(parent);
  }
  std::string safe;
  for (unsigned char c : name) {
    if (safe.size() >= 48 && (c & 0xC0) != 0x80) break;
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.' || c >= 0x80;
    safe += plain ? static_cast<char>(c) : '_';
  }
  if (safe.empty() || safe[0] == '.') safe.insert(0, "repo");
  return safe;
}

// Creates |path| and the directories above it that are missing, private
// (0700) as the XDG rules ask of the state directory.
MaybeFailure MakeDirectories(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return std::nullopt;
  if (errno != ENOENT) return SystemFailure("mkdir", path, errno);
  size_t slash = path.find_last_of('/');
  if (slash == 0 || slash == std::string::npos) return SystemFailure("mkdir", path, ENOENT);
  if (MaybeFailure above = MakeDirectories(path.substr(0, slash))) return above;
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return std::nullopt;
  return SystemFailure("mkdir", path, errno);
}

// The whole of a regular file at |path|, not through a link; nothing if it
// is none or cannot be read.
std::optional<std::string> ReadRegularFile(const std::string& path, struct stat* info) {
  // O_NONBLOCK: a FIFO planted there must not hold the dialogue up.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) {
    if (Tracing() && errno != ENOENT)
      TraceLine() << "kept message " << Quoted{path} << ": not read: " << strerror(errno);
    return std::nullopt;
  }
  if (fstat(fd.get(), info) != 0 || !S_ISREG(info->st_mode)) {
    if (Tracing())
      TraceLine() << "kept message " << Quoted{path} << ": not a regular file, not read";
    return std::nullopt;
  }
  std::string content;
  if (int error = ReadToEnd(fd.get(), &content)) {
    if (Tracing())
      TraceLine() << "kept message " << Quoted{path} << ": not read: " << strerror(error);
    return std::nullopt;
  }
  return content;
}

HowMade ReadHow(const std::string& message_path) {
  HowMade how;
  struct stat info;
  std::optional<std::string> text = ReadRegularFile(message_path + std::string(kHowSuffix), &info);
  if (!text) return how;
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string_view line = std::string_view(*text).substr(start, end - start);
    if (line == "amend") how.amend = true;
    if (line == "sign") how.sign = true;
    if (line == "hook") how.hook = true;
    start = end + 1;
  }
  return how;
}

// Writes |content| into a new private file in |dir| and gives it the name
// |target|, never replacing anything there. |*taken|: the name was taken.
MaybeFailure WriteNew(const std::string& dir, std::string_view temp_prefix,
                      const std::string& target, std::string_view content, bool* taken) {
  *taken = false;
  TempFile file;
  if (MaybeFailure created = CreateTempFile(dir, temp_prefix, RandomName, &file)) return created;
  if (MaybeFailure written = WriteContent(file, content)) return written;
  // On a failure the file is still |file|'s, which removes it.
  return file.PlaceNew(target, taken);
}

}  // namespace

KeptPlace GitDirPlace(std::string_view git_dir) {
  return {std::string(git_dir), std::string(kKeptMessageName), false};
}

std::optional<KeptPlace> StatePlace(std::string_view git_dir) {
  std::string dir;
  const char* state = getenv("XDG_STATE_HOME");
  const char* home = getenv("HOME");
  if (state && state[0] == '/') {
    dir = JoinPath(state, "tijiao");
  } else if (home && home[0] == '/') {
    dir = JoinPath(JoinPath(home, ".local/state"), "tijiao");
  } else {
    return std::nullopt;
  }
  char hash[17];  // 16 digits and the terminator: it always fits
  (void)snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Hash(git_dir)));
  return KeptPlace{dir, RepositoryName(git_dir) + "-" + hash, true};
}

MaybeFailure KeepMessage(const KeptPlace& place, std::string_view message, HowMade how,
                         std::string* path) {
  if (place.make_dir) {
    if (MaybeFailure made = MakeDirectories(place.dir)) return made;
  }
  std::string temp_prefix = place.prefix + ".";
  std::string how_text = std::string(how.amend ? "amend\n" : "") + (how.sign ? "sign\n" : "") +
                         (how.hook ? "hook\n" : "");
  for (int tries = 0;; ++tries) {
    struct timespec now = {};
    (void)clock_gettime(CLOCK_REALTIME, &now);
    std::string target = JoinPath(place.dir, place.prefix + Stamp(now));
    bool taken = false;
    MaybeFailure failure;
    // The ".how" file first, so the message is never seen without it; it
    // also takes the name, which two runs in one nanosecond cannot share.
    if (!how_text.empty())
      failure =
          WriteNew(place.dir, temp_prefix, target + std::string(kHowSuffix), how_text, &taken);
    if (!failure) {
      failure = WriteNew(place.dir, temp_prefix, target, message, &taken);
      if (failure && !how_text.empty()) (void)unlink((target + std::string(kHowSuffix)).c_str());
    }
    if (!failure) {
      *path = std::move(target);
      return std::nullopt;
    }
    if (!taken || tries == 100) return failure;
  }
}

std::vector<KeptMessage> ReadKeptMessages(const KeptPlace& place) {
  std::vector<std::pair<std::string, std::string>> names;  // (stamp, path)
  DIR* dir = opendir(place.dir.c_str());
  if (!dir) {
    if (Tracing() && errno != ENOENT)
      TraceLine() << "kept messages " << Quoted{place.dir} << ": not read: " << strerror(errno);
    return {};
  }
  while (struct dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.substr(0, place.prefix.size()) != place.prefix) continue;
    std::string_view stamp = name.substr(place.prefix.size());
    bool legacy = stamp.empty() && place.prefix == kKeptMessageName;
    if (legacy || IsStamp(stamp)) names.emplace_back(std::string(stamp), JoinPath(place.dir, name));
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a > b; });
  std::vector<KeptMessage> messages;
  for (auto& [stamp, path] : names) {
    struct stat info;
    std::optional<std::string> text = ReadRegularFile(path, &info);
    if (!text) continue;
    messages.push_back({path, std::move(*text), ReadHow(path), info.st_mtim.tv_sec});
  }
  if (Tracing())
    TraceLine() << "kept messages in " << Quoted{place.dir} << " named " << Quoted{place.prefix}
                << "...: " << messages.size();
  return messages;
}

MaybeFailure RemoveKeptMessage(const std::string& path) {
  // The message first: without it, a ".how" file left behind is nothing.
  MaybeFailure failure;
  for (const std::string& name : {path, path + std::string(kHowSuffix)}) {
    int removed = unlink(name.c_str());
    int error = errno;
    if (Tracing())
      TraceLine() << "kept message " << Quoted{name} << ": "
                  << (removed == 0      ? "removed"
                      : error == ENOENT ? "none to remove"
                                        : "not removed: ")
                  << (removed != 0 && error != ENOENT ? strerror(error) : "");
    if (removed != 0 && error != ENOENT && !failure) failure = SystemFailure("remove", name, error);
  }
  return failure;
}

bool KeptPastTheBound(const std::vector<KeptMessage>& messages, size_t index, int64_t now) {
  return index >= kKeptAtMost || now - messages[index].kept_at > kKeptForSeconds;
}

bool KeptMessageIsIn(std::string_view kept, std::string_view committed, HowMade how) {
  CleanupRules whitespace;  // comments kept, as `git commit -F` keeps them
  std::string cleaned = CleanedMessage(kept, whitespace);
  std::string stored = CleanedMessage(committed, whitespace);
  if (cleaned.empty()) return false;
  if (!how.hook) return cleaned == stored;
  size_t header = cleaned.find('\n');  // a cleaned message ends every line
  return stored.compare(0, header + 1, cleaned, 0, header + 1) == 0;
}

std::string CommitByHand(HowMade how, std::string_view shown_path) {
  std::string command = "git commit";
  if (how.amend) command += " --amend";
  if (how.sign) command += " -S";
  return command + " --cleanup=whitespace -F " + std::string(shown_path);
}
