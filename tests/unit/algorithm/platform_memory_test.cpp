/*
 * Checks the allocation wrappers and memory helpers: blocks come back zeroed, oversized requests
 * give null and freeing null is accepted. Each test frees the blocks it takes, and allZero is the
 * shared check on their contents.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/plat_mem_linux.h"

namespace {

bool allZero(const void* block, size_t length) {
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

TEST(AlgoPlatformMemory, AllocationsAreZeroFilled) {
    // Reuse a freed block first so that zero-filling is not left to fresh pages.
    void* dirty = KSAlloc(4096);
    ASSERT_NE(dirty, nullptr);
    mem_set(dirty, 0xA5, 4096);
    KSFree(dirty);

    void* block = KSAlloc(4096);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(allZero(block, 4096));
    KSFree(block);

    void* table = KSCAlloc(100, 12);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(allZero(table, 1200));
    KSFree(table);
}

TEST(AlgoPlatformMemory, OversizedCountTimesSizeIsAFailureNotAWrappedBlock) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer stops on an oversized request by design";
#endif
    // For an n-bit size_t this is 2^(n-1) + 1. Doubled, it wraps around to 2, so an unchecked
    // product would ask for two bytes and succeed.
    const size_t half = (std::numeric_limits<size_t>::max() >> 1) + 2;
    EXPECT_EQ(KSCAlloc(half, 2), nullptr);
    EXPECT_EQ(KSAlloc(std::numeric_limits<size_t>::max()), nullptr);
}

TEST(AlgoPlatformMemory, FreeAcceptsNullAndReallocDoesNothing) {
    KSFree(nullptr);
    EXPECT_EQ(KSReAlloc(), nullptr);
}

TEST(AlgoPlatformMemory, ThirtyTwoBitHelpers) {
    unsigned char a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char b[8] = {};
    mem_move(b, a, 8);
    EXPECT_EQ(mem_compare(a, b, 8), 0);
    mem_set(b, 9, 3);
    EXPECT_EQ(b[2], 9);
    // Only bytes 0 to 2 were set, so b[3] still holds the 4 moved from a. The first bytes, 9
    // against 1, then make the comparison positive.
    EXPECT_EQ(b[3], 4);
    EXPECT_GT(mem_compare(b, a, 8), 0);

    unsigned char* block = static_cast<unsigned char*>(mem_alloc(16));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(allZero(block, 16));
    // The block may move, so the result replaces the old pointer and is the one freed.
    block = static_cast<unsigned char*>(mem_realloc(block, 64));
    ASSERT_NE(block, nullptr);
    mem_free(block);
}

}  // namespace
