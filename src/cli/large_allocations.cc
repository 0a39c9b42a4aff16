// Memory for large blocks is asked to come in huge pages.
//
// A pasted answer can be hundreds of megabytes. Faulting that in 4 KiB at a
// time cost this program ten times more than reading and writing the bytes;
// with transparent huge pages enabled "for madvise" (the common default) a
// block is faulted 2 MiB at a time once it is marked. glibc's own switch for
// this is an environment tunable, which a program cannot set for itself, so
// the program's operator new marks its large blocks here.

#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>

#include <new>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Below this, a block is not worth a system call.
constexpr size_t kLargeBlock = size_t{4} << 20;

void* Allocate(size_t size) {
  void* block = malloc(size ? size : 1);
  if (!block) abort();  // out of memory: nothing sensible is left to do
  if (size >= kLargeBlock) {
    // The whole huge pages inside the block; only advice: if the kernel says
    // no, the block works as it is.
    size_t skip = (kHugePage - reinterpret_cast<uintptr_t>(block) % kHugePage) % kHugePage;
    size_t length = (size - skip) / kHugePage * kHugePage;
    if (length > 0) (void)madvise(static_cast<char*>(block) + skip, length, MADV_HUGEPAGE);
  }
  return block;
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }
