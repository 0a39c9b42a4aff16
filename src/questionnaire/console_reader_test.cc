#include "questionnaire/console_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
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

}  // namespace
