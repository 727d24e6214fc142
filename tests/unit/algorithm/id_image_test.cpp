/*
 * Checks the row-pointer images, in which a table of row pointers leads into one zeroed pixel
 * block, so code may step from row to row or run straight on from row 0. The tests cover
 * allocation and freeing, the sizes that give null, a copy of the whole block, and the count of
 * whole blocks in an image.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "algorithm/id/idsys.h"

using namespace idsys;

TEST(IdImage, NewImagesReadZeroWithContiguousRows) {
    unsigned char** bytes = IDAllocByteImage(7, 5);
    int32_t** ints = IDAllocIntImage(7, 5);
    ASSERT_NE(bytes, nullptr);
    ASSERT_NE(ints, nullptr);
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(bytes[y] - bytes[0], y * 7);
        EXPECT_EQ(ints[y] - ints[0], y * 7);
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(bytes[y][x], 0);
            EXPECT_EQ(ints[y][x], 0);
        }
    }
    void** generic = IDAllocTypeImage(3, 4, 6);
    ASSERT_NE(generic, nullptr);
    for (int y = 0; y < 4; ++y) {
        // The row step is width times bytes per pixel: 3 x 6 = 18.
        EXPECT_EQ(static_cast<unsigned char*>(generic[y]) - static_cast<unsigned char*>(generic[0]),
                  y * 18);
    }
    IDFreeImage(bytes, 5);
    IDFree2DImage(ints);
    IDFreeImage(generic, 4);
}

TEST(IdImage, RefusesSizesOutsideTheRecord) {
    EXPECT_EQ(IDAllocByteImage(-1, 4), nullptr);
    EXPECT_EQ(IDAllocTypeImage(4, -1, 1), nullptr);
    EXPECT_EQ(IDAllocTypeImage(4, 4, -1), nullptr);
    // The block would pass 2^31 bytes.
    EXPECT_EQ(IDAllocIntImage(40000, 20000), nullptr);
    // 65536 x 32768 is exactly 2^31, one more than a signed 32-bit int holds, so the limit itself
    // is refused.
    EXPECT_EQ(IDAllocByteImage(1 << 16, 1 << 15), nullptr);
    IDFreeImage(nullptr, 3);
    IDFree2DImage(nullptr);
}

TEST(IdImage, CopiesThePixelBlock) {
    unsigned char** a = IDAllocByteImage(5, 3);
    unsigned char** b = IDAllocByteImage(5, 3);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 15; ++i) {
        a[0][i] = static_cast<unsigned char>(i * 17);
    }
    IDCopyByteImage(b, a, 5, 3);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(b[i / 5][i % 5], i * 17);
    }
    IDFreeImage(a, 3);
    IDFreeImage(b, 3);
}

TEST(IdImage, BlockedSizeCountsWholeBlocks) {
    struct Case {
        int width, height, across, down;
    };
    // A block is 16 pixels a side and partial blocks are dropped: 120 / 16 = 7 with 8 over, 25 /
    // 16 = 1.
    for (const Case& c :
         {Case{120, 25, 7, 1}, Case{15, 15, 0, 0}, Case{16, 32, 1, 2}, Case{0, 0, 0, 0}}) {
        int across = -1;
        int down = -1;
        IDComputeBlockedImageSize(c.width, c.height, &across, &down);
        EXPECT_EQ(across, c.across);
        EXPECT_EQ(down, c.down);
    }
}
