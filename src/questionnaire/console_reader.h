#pragma once

#include <stddef.h>

#include <string>

// A buffered reader over one descriptor, shared by every question so that
// lines typed ahead or piped in all at once are handed out one per question
// and none is lost between them.
struct ConsoleReader {
  int fd;
  size_t start = 0;  // first unread byte in buffer
  size_t end = 0;    // one past the last filled byte
  // The input has ended, and that is final: later questions do not wait for
  // more (a terminal would otherwise give a new end for every Ctrl-D).
  bool ended = false;
  char buffer[4096] = {};
};

// The reader over standard input. It needs no code to set up, so it exists
// before main runs and lives as long as the process.
extern ConsoleReader consoleReader;

// Reads up to and including the next line feed, or up to the end of the input
// when none comes, into |line| (which is replaced). A read error ends the line
// as the end of the input does, and the reader remembers the end. Lines have
// no length limit.
// Returns false only when the input was already at its end: nothing was read.
bool ReadLine(ConsoleReader& reader, std::string* line);
