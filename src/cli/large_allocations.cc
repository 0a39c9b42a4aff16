// Large blocks of memory come straight from the kernel, in huge pages.
//
// A pasted answer can be hundreds of megabytes. Faulting that in 4 KiB at a
// time cost this program ten times more than reading and writing the bytes;
// with transparent huge pages enabled "for madvise" (the common default) a
// block that is 2 MiB aligned and marked is faulted 2 MiB at a time. glibc's
// own switch for this is an environment tunable, which a program cannot set
// for itself, so the program's operator new does it for its large blocks.
//
// The program has one thread and only a handful of large blocks alive at a
// time (the answers, the message, git's output), so a small table tells
// operator delete which blocks are its own. When the table is full, or the
// kernel refuses, a block comes from malloc as usual.

#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>

#include <new>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Below this a block is not worth a mapping of its own.
constexpr size_t kLargeBlock = size_t{1} << 20;

struct Mapping {
  void* start;
  size_t length;
};
Mapping mappings[32];

void* MapHuge(size_t size) {
  size_t length = (size + kHugePage - 1) / kHugePage * kHugePage;
  Mapping* slot = nullptr;
  for (Mapping& m : mappings) {
    if (!m.start) {
      slot = &m;
      break;
    }
  }
  if (!slot) return nullptr;
  // Map a huge page more than needed, then cut it to an aligned range.
  void* raw =
      mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  char* base = static_cast<char*>(raw);
  size_t head = (kHugePage - reinterpret_cast<uintptr_t>(base) % kHugePage) % kHugePage;
  if (head > 0) munmap(base, head);
  munmap(base + head + length, kHugePage - head);  // never empty: head < kHugePage
  char* start = base + head;
  // Only advice: if the kernel says no, the block works as it is.
  (void)madvise(start, length, MADV_HUGEPAGE);
  *slot = {start, length};
  return start;
}

void* Allocate(size_t size) {
  if (size >= kLargeBlock) {
    if (void* block = MapHuge(size)) return block;
  }
  void* block = malloc(size ? size : 1);
  if (!block) abort();  // out of memory: nothing sensible is left to do
  return block;
}

void Release(void* block) {
  if (!block) return;
  for (Mapping& m : mappings) {
    if (m.start == block) {
      munmap(m.start, m.length);
      m = {};
      return;
    }
  }
  free(block);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, size_t) noexcept { Release(block); }
void operator delete[](void* block, size_t) noexcept { Release(block); }
