#include "base/trace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/read_file.h"
#include "base/scratch_dir_test_util.h"

namespace {

// Each test starts with no trace, TIJIAO_TRACE as it sets it, and leaves
// none behind: the state is the process's.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetTraceForTesting(); }
  void TearDown() override {
    unsetenv("TIJIAO_TRACE");
    ResetTraceForTesting();
  }
  void TraceTo(const std::string& value) {
    ASSERT_EQ(setenv("TIJIAO_TRACE", value.c_str(), 1), 0);
    ResetTraceForTesting();
  }
  static std::string Content(const std::string& path) {
    std::string content;
    struct stat info;
    if (ReadWholeFile(path.c_str(), &content, &info)) return "(unreadable)";
    return content;
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
      lines.push_back(text.substr(start, nl - start));
      start = nl + 1;
    }
    EXPECT_EQ(start, text.size()) << "a line without its line feed: " << text;
    return lines;
  }
};

// Standard error into a file for as long as it lives.
class CapturedStderr {
 public:
  explicit CapturedStderr(const std::string& path) : saved_(dup(STDERR_FILENO)) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      dup2(fd, STDERR_FILENO);
      close(fd);
    }
  }
  ~CapturedStderr() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

TEST_F(TraceTest, OffWritesNothingAndCreatesNothing) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string err = dir.path() + "/stderr";
  std::string cwd = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  for (const char* value : {static_cast<const char*>(nullptr), "", "0"}) {
    SCOPED_TRACE(value ? value : "(unset)");
    if (value) {
      TraceTo(value);
    } else {
      unsetenv("TIJIAO_TRACE");
      ResetTraceForTesting();
    }
    {
      CapturedStderr captured(err);
      EXPECT_FALSE(Tracing());
      Trace("a decision");
    }
    EXPECT_EQ(Content(err), "");
    // Nothing made in the directory the run started in, no file named "0".
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"stderr"});
  }
  ASSERT_EQ(chdir(cwd.c_str()), 0);
}

TEST_F(TraceTest, EnvironmentReadOnceAtTheFirstPoint) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string path = dir.path() + "/trace";
  unsetenv("TIJIAO_TRACE");
  EXPECT_FALSE(Tracing());
  // Set later in the run: the run's answer stays what it was.
  ASSERT_EQ(setenv("TIJIAO_TRACE", path.c_str(), 1), 0);
  EXPECT_FALSE(Tracing());
  Trace("too late");
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The text of a trace line after its prefix
// "YYYY-MM-DDTHH:MM:SS.UUUUUUZ tijiao[PID] +S.MMMms ", or "<no prefix>" when
// the line does not start so. '9' in the shape stands for one digit, '#'
// for one digit or more. (std::regex would do, but g++ 12 warns inside it
// under the sanitizers.)
std::string TextAfterPrefix(std::string_view line, std::string_view pid) {
  std::string shape = "9999-99-99T99:99:99.999999Z tijiao[" + std::string(pid) + "] +#.999ms ";
  size_t at = 0;
  for (char want : shape) {
    auto digit = [&] { return at < line.size() && line[at] >= '0' && line[at] <= '9'; };
    if (want == '9' || want == '#') {
      if (!digit()) return "<no prefix>";
      ++at;
      while (want == '#' && digit()) ++at;
    } else {
      if (at >= line.size() || line[at] != want) return "<no prefix>";
      ++at;
    }
  }
  return std::string(line.substr(at));
}

TEST_F(TraceTest, OneGoesToStandardErrorAsWholePrefixedLines) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string err = dir.path() + "/stderr";
  TraceTo("1");
  {
    CapturedStderr captured(err);
    EXPECT_TRUE(Tracing());
    Trace("role: dialogue");
    Trace("git: exited 0");
  }
  std::vector<std::string> lines = Lines(Content(err));
  ASSERT_EQ(lines.size(), 2u);
  std::string pid = std::to_string(getpid());
  EXPECT_EQ(TextAfterPrefix(lines[0], pid), "role: dialogue") << lines[0];
  EXPECT_EQ(TextAfterPrefix(lines[1], pid), "git: exited 0") << lines[1];
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/1"));
  // The time is now's, in UTC.
  auto field = [&](size_t at, size_t length) { return std::stoi(lines[0].substr(at, length)); };
  struct tm utc = {};
  utc.tm_year = field(0, 4) - 1900;
  utc.tm_mon = field(5, 2) - 1;
  utc.tm_mday = field(8, 2);
  utc.tm_hour = field(11, 2);
  utc.tm_min = field(14, 2);
  utc.tm_sec = field(17, 2);
  EXPECT_LE(std::abs(static_cast<long>(timegm(&utc) - time(nullptr))), 5) << lines[0];
}

TEST_F(TraceTest, AppendsToAFileOpenedOncePrivate) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string path = dir.path() + "/trace";
  mode_t old_umask = umask(0);  // 0600 is asked for, not left to the umask
  TraceTo(path);
  Trace("first");
  umask(old_umask);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  // Descriptors 0 to 2 are never taken, and the file is not handed to a
  // child.
  int fd = -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) == path)
      fd = std::stoi(entry.path().filename());
  }
  ASSERT_GT(fd, STDERR_FILENO);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(fcntl(fd, F_GETFL) & O_APPEND);

  // A second run appends after the first.
  ResetTraceForTesting();
  Trace("second");
  std::vector<std::string> lines = Lines(Content(path));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with("ms first")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with("ms second")) << lines[1];

  // Opened once for the run: moved away, the file still gets the lines, and
  // nothing new appears at the name.
  std::string moved = dir.path() + "/moved";
  ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
  Trace("third");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(Lines(Content(moved)).size(), 3u);
}

TEST_F(TraceTest, AClosedStandardDescriptorStaysClosed) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string path = dir.path() + "/trace";
  int saved = dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  close(STDERR_FILENO);
  TraceTo(path);
  Trace("with standard error closed");
  bool still_closed = fcntl(STDERR_FILENO, F_GETFD) == -1;
  dup2(saved, STDERR_FILENO);
  close(saved);
  EXPECT_TRUE(still_closed) << "the trace took descriptor 2";
  EXPECT_EQ(Lines(Content(path)).size(), 1u);
}

TEST_F(TraceTest, ALineStaysOneLineWhateverItHolds) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string path = dir.path() + "/trace";
  TraceTo(path);
  Trace("git said \"fatal\nnot a repo\x1b[2J\r\"\xc2\x9b");
  std::vector<std::string> lines = Lines(Content(path));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("git said \"fatal\\nnot a repo\\x1b[2J\\r\"\\u{009b}"))
      << lines[0];
}

TEST_F(TraceTest, QuotedTextHasNothingRawThatActsOrMisleads) {
  struct Case {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"plain /path/仓库", "\"plain /path/仓库\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\tlf\ncr\r", "\"tab\\tlf\\ncr\\r\""},
      {std::string("nul\0bel\x07"
                   "del\x7f",
                   12),
       "\"nul\\x00bel\\x07del\\x7f\""},
      {"\x1b]0;title\x07", "\"\\x1b]0;title\\x07\""},
      {"c1 \xc2\x9b"
       "31m",
       "\"c1 \\u{009b}31m\""},                                  // CSI as one code point
      {"not utf-8 \xff\xc3", "\"not utf-8 \\xff\\xc3\""},       // stray and cut short
      {"rtl \xe2\x80\xaetxt.exe", "\"rtl \\u{202e}txt.exe\""},  // RIGHT-TO-LEFT OVERRIDE
      {"ls\xe2\x80\xa8sep", "\"ls\\u{2028}sep\""},              // LINE SEPARATOR
      {"emoji 👍🏽 é", "\"emoji 👍🏽 é\""},
  };
  for (const Case& c : cases) EXPECT_EQ(TraceQuote(c.text), c.quoted) << c.text;
}

TEST_F(TraceTest, LongTextIsCutAtACharacterAndCounted) {
  EXPECT_EQ(TraceQuote("abcdef", 4), "\"abcd\"...(2 bytes more)");
  // Not inside a character: the cut moves back to its start.
  EXPECT_EQ(TraceQuote("ab仓库", 4), "\"ab\"...(6 bytes more)");
  EXPECT_EQ(TraceQuote("abcd", 4), "\"abcd\"");
}

TEST_F(TraceTest, ArgumentListsAreQuotedOneByOne) {
  const char* argv[] = {"tijiao", "-S", "a b\n", nullptr};
  EXPECT_EQ(TraceQuoteList(3, argv), "[\"tijiao\", \"-S\", \"a b\\n\"]");
  EXPECT_EQ(TraceQuoteList(std::vector<std::string>{}), "[]");
}

TEST_F(TraceTest, AnUnopenablePathIsNoTraceAndNoWord) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string err = dir.path() + "/stderr";
  std::string read_only = dir.AddDir("read-only");
  chmod(read_only.c_str(), 0500);
  std::string paths[] = {dir.path() + "/missing/trace", dir.path(), read_only + "/trace"};
  for (const std::string& path : paths) {
    if (path.starts_with(read_only) && geteuid() == 0) continue;  // root writes anywhere
    SCOPED_TRACE(path);
    TraceTo(path);
    {
      CapturedStderr captured(err);
      EXPECT_FALSE(Tracing());
      Trace("a decision");
    }
    EXPECT_EQ(Content(err), "");
  }
  chmod(read_only.c_str(), 0700);
}

TEST_F(TraceTest, AReaderThatWentAwayDoesNotEndTheRun) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Nobody reads yet: the run is not held up, and there is no trace.
  TraceTo(fifo);
  EXPECT_FALSE(Tracing());

  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  TraceTo(fifo);
  Trace("read");
  char buffer[256];
  ssize_t n = read(reader, buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  EXPECT_TRUE(std::string(buffer, static_cast<size_t>(n)).ends_with("ms read\n"));
  close(reader);
  // Written with the reader gone: SIGPIPE would end this test program.
  Trace("nobody reads this");
  sigset_t pending;
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  EXPECT_FALSE(Tracing());  // dropped for the rest of the run
}

}  // namespace

namespace {

TEST_F(TraceTest, ALineIsBuiltFromPiecesAndWrittenWhole) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string path = dir.path() + "/trace";
  TraceTo(path);
  TraceLine() << "n " << -12 << " " << 9223372036854775807LL << " " << Quoted{"a\nb"} << " "
              << Quoted{"abcdef", 2} << " raw\tpiece";
  std::vector<std::string> lines = Lines(Content(path));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(
      "ms n -12 9223372036854775807 \"a\\nb\" \"ab\"...(4 bytes more) raw\\tpiece"))
      << lines[0];
  EXPECT_EQ(TraceMilliseconds(1234567), "1234.567ms");
  EXPECT_EQ(TraceMilliseconds(5), "0.005ms");
}

}  // namespace
