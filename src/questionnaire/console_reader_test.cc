#include "questionnaire/console_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "base/fd_test_util.h"
#include "base/scratch_dir_test_util.h"

namespace {

// All the lines ReadLine hands out until it reports the end.
std::vector<std::string> ReadAllLines(int fd) {
  ConsoleReader reader{fd};
  std::vector<std::string> lines;
  std::string line;
  while (ReadLine(reader, &line)) lines.push_back(line);
  EXPECT_TRUE(line.empty());
  return lines;
}

TEST(ReadLine, HandsOutLinesInOrder) {
  int fd = MemFdWith("2\n\nparser\r\nlast");
  EXPECT_EQ(ReadAllLines(fd), (std::vector<std::string>{"2\n", "\n", "parser\r\n", "last"}));
  close(fd);
}

TEST(ReadLine, EmptyInputIsAtItsEnd) {
  int fd = MemFdWith("");
  EXPECT_TRUE(ReadAllLines(fd).empty());
  close(fd);
}

TEST(ReadLine, ReadsLinesLongerThanTheBuffer) {
  // Lines around and across the buffer's size, so a line feed lands at the
  // very start, the very end and just past a filled buffer.
  std::vector<std::string> expected;
  std::string input;
  // And lines long enough to take the reader's path for pasted texts.
  for (size_t length : {4095u, 4096u, 4097u, 1u, 3u * 4096u + 7u, 0u, 65537u, 3u << 20, 2u}) {
    std::string line(length, 'x');
    line.back() = 'y';
    if (length == 0) line = "";
    line += '\n';
    expected.push_back(line);
    input += line;
  }
  std::string tail(10000, 'z');  // no line feed at the end
  expected.push_back(tail);
  input += tail;
  int fd = MemFdWith(input);
  EXPECT_EQ(ReadAllLines(fd), expected);
  close(fd);
}

TEST(ReadLine, ReadErrorEndsTheInput) {
  ConsoleReader reader{-1};
  std::string line = "stale";
  EXPECT_FALSE(ReadLine(reader, &line));
  EXPECT_EQ(line, "");
}

TEST(ReadLine, JoinsALineFromSeparateReads) {
  // What is left in the buffer after one line starts the next, and the rest
  // of it comes from a later read.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ConsoleReader reader{fds[0]};
  ASSERT_TRUE(WriteAll(fds[1], "a\nb"));
  std::string line;
  ASSERT_TRUE(ReadLine(reader, &line));
  EXPECT_EQ(line, "a\n");
  ASSERT_TRUE(WriteAll(fds[1], "c\n"));
  close(fds[1]);
  ASSERT_TRUE(ReadLine(reader, &line));
  EXPECT_EQ(line, "bc\n");
  EXPECT_FALSE(ReadLine(reader, &line));
  close(fds[0]);
}

TEST(ReadLine, TheEndOfTheInputIsFinal) {
  // A FIFO ends when its writer goes, and a new writer can start it again;
  // the reader must not take what comes after the end.
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int in = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(in, 0);
  int out = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(out, 0);
  ASSERT_TRUE(WriteAll(out, "a\n"));
  close(out);
  ConsoleReader reader{in};
  std::string line;
  ASSERT_TRUE(ReadLine(reader, &line));
  EXPECT_EQ(line, "a\n");
  EXPECT_FALSE(ReadLine(reader, &line));
  EXPECT_TRUE(reader.ended);

  out = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(out, 0);
  ASSERT_TRUE(WriteAll(out, "late\n"));
  EXPECT_FALSE(ReadLine(reader, &line));
  EXPECT_EQ(line, "");
  ConsoleReader fresh{in};  // the bytes were there to be read
  ASSERT_TRUE(ReadLine(fresh, &line));
  EXPECT_EQ(line, "late\n");
  close(out);
  close(in);
}

// Work beside the dialogue that holds the answer until its verdict, one
// byte in a pipe: 'y' lets it be taken, 'n' says it cannot be.
class Verdict final : public AfterPrompt {
 public:
  explicit Verdict(char verdict) : verdict_(verdict) {}
  ~Verdict() {
    if (pipe_[0] >= 0) close(pipe_[0]);
  }
  void Start() override {
    ASSERT_EQ(pipe(pipe_), 0);
    ASSERT_EQ(write(pipe_[1], &verdict_, 1), 1);
    close(pipe_[1]);
  }
  bool Holds() const override { return !told_; }
  void AddWaits(std::vector<struct pollfd>* fds) const override {
    if (!told_) fds->push_back({pipe_[0], POLLIN, 0});
  }
  BesideNews Take() override {
    BesideNews news;
    char byte;
    if (told_ || read(pipe_[0], &byte, 1) != 1) return news;
    told_ = true;
    news.stop = byte == 'n';
    return news;
  }

 private:
  char verdict_;
  int pipe_[2] = {-1, -1};
  bool told_ = false;
};

TEST(ReadAnswerLine, PlainLinesWaitForWhatHoldsTheAnswerBack) {
  for (char verdict : {'y', 'n'}) {
    int in = MemFdWith("feat\nmore\n");
    int out_fd = MemFdWith("");
    ConsoleReader reader{in};
    Output out{out_fd};
    Verdict work(verdict);
    reader.once_prompted = &work;
    std::string line = "left over";
    bool got = ReadAnswerLine(reader, out, {.prompt = "prompt: "}, &line);
    EXPECT_EQ(got, verdict == 'y') << verdict;
    EXPECT_EQ(reader.stopped, verdict == 'n') << verdict;
    // A no: not a byte of the input is taken, and none is from now on.
    EXPECT_EQ(line, verdict == 'y' ? "feat\n" : "") << verdict;
    EXPECT_EQ(ReadLine(reader, &line), verdict == 'y') << verdict;
    EXPECT_EQ(reader.once_prompted, nullptr) << "started once";
    close(out_fd);
    close(in);
  }
}

}  // namespace
