// Links the program's operator new, so every allocation below goes through it.

#include <gtest/gtest.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kMiB = size_t{1} << 20;

TEST(LargeAllocations, LargeBlocksAreHugePageAlignedAndUsable) {
  auto block = std::make_unique<char[]>(5 * kMiB);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % (2 * kMiB), 0u);
  for (size_t i = 0; i < 5 * kMiB; i += 4096) block[i] = static_cast<char>(i / 4096);
  for (size_t i = 0; i < 5 * kMiB; i += 4096) ASSERT_EQ(block[i], static_cast<char>(i / 4096));
}

TEST(LargeAllocations, MoreBlocksThanTheTableHoldsStillWork) {
  // More large blocks alive at once than the program keeps mappings for:
  // the rest come from malloc, and every one is released by the right means.
  std::vector<std::unique_ptr<char[]>> blocks;
  for (int i = 0; i < 80; ++i) {
    blocks.push_back(std::make_unique<char[]>(kMiB + static_cast<size_t>(i)));
    blocks.back()[0] = static_cast<char>(i);
    blocks.back()[kMiB + static_cast<size_t>(i) - 1] = static_cast<char>(i);
  }
  // Free every other one, then allocate again into the freed slots.
  for (int i = 0; i < 80; i += 2) blocks[static_cast<size_t>(i)].reset();
  for (int i = 0; i < 80; i += 2) {
    blocks[static_cast<size_t>(i)] = std::make_unique<char[]>(3 * kMiB);
    blocks[static_cast<size_t>(i)][3 * kMiB - 1] = 'z';
  }
  for (int i = 1; i < 80; i += 2) {
    EXPECT_EQ(blocks[static_cast<size_t>(i)][0], static_cast<char>(i));
    EXPECT_EQ(blocks[static_cast<size_t>(i)][kMiB + static_cast<size_t>(i) - 1],
              static_cast<char>(i));
  }
}

TEST(LargeAllocations, StringsGrowThroughSmallAndLargeBlocks) {
  std::string text;
  for (size_t i = 0; i < 40 * kMiB; ++i) text += static_cast<char>('a' + i % 26);
  for (size_t i = 0; i < text.size(); i += 4093)
    ASSERT_EQ(text[i], static_cast<char>('a' + i % 26));
  std::string copy = text;
  text.clear();
  text.shrink_to_fit();
  EXPECT_EQ(copy.size(), 40 * kMiB);
  EXPECT_EQ(copy[40 * kMiB - 1], static_cast<char>('a' + (40 * kMiB - 1) % 26));
}

}  // namespace
