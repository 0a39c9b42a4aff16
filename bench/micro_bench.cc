// In-process speed of the pieces a long answer goes through: reading a long
// line, trimming, laying out the message, quoting a value.

#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "base/white_space.h"
#include "base/write_all.h"
#include "cli/quote.h"
#include "commit/commit_message.h"
#include "questionnaire/console_reader.h"

namespace {

std::string Text(size_t size) {
  std::string text(size, 'x');
  for (size_t i = 0; i < size; i += 7) text[i] = ' ';  // spaces inside, none at the ends
  text.front() = text.back() = 'y';
  return text;
}

void BM_ReadLongLine(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  std::string input = Text(size) + "\n";
  int fd = memfd_create("bench", MFD_CLOEXEC);
  if (fd < 0 || !WriteAll(fd, input)) {
    state.SkipWithError("cannot make the input file");
    return;
  }
  std::string line;
  for (auto _ : state) {
    lseek(fd, 0, SEEK_SET);
    ConsoleReader reader{fd};
    ReadLine(reader, &line);
    benchmark::DoNotOptimize(line.data());
  }
  close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_ReadLongLine)->Arg(1 << 10)->Arg(1 << 20)->Arg(16 << 20);

void BM_TrimSpace(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  // White space at both ends, as an answer typed with spaces around it.
  std::string text = "\u3000  \t" + Text(size) + " \u3000\r\n";
  for (auto _ : state) {
    std::string answer = text;
    TrimSpace(&answer);
    benchmark::DoNotOptimize(answer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TrimSpace)->Arg(1 << 10)->Arg(1 << 20)->Arg(16 << 20);

void BM_GenerateCommit(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  CommitAnswers answers{&CommitTypes[0], "scope", "subject", Text(size), "gone", "#7"};
  for (auto _ : state) {
    std::string message = GenerateCommit(answers);
    benchmark::DoNotOptimize(message.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_GenerateCommit)->Arg(1 << 10)->Arg(1 << 20)->Arg(16 << 20);

void BM_Quote(benchmark::State& state) {
  std::string value;
  while (value.size() < static_cast<size_t>(state.range(0))) value += "yes是\x01\xff\u200b\"";
  for (auto _ : state) {
    std::string quoted = Quote(value);
    benchmark::DoNotOptimize(quoted.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * value.size()));
}
BENCHMARK(BM_Quote)->Arg(64)->Arg(1 << 16);

}  // namespace

BENCHMARK_MAIN();
