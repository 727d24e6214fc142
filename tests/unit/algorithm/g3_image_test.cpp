/*
 * Checks the memory layout, copying and size limits of the row-pointer images, along with the
 * small integer helpers. An image is one block: a table of row pointers followed directly by the
 * pixels, with no padding between rows. That lets a test treat img[0] as one flat array of width x
 * height pixels and release everything through the single image pointer.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "algorithm/image/g3_sys.h"

namespace {

const unsigned char* blockOf(const void* img) {
    return static_cast<const unsigned char*>(img);
}

TEST(G3Image, ByteImageLayoutOfFiveByThree) {
    unsigned char** img = G3AllocByteImage(5, 3);
    ASSERT_NE(img, nullptr);
    // The pixels start after three 8-byte row pointers, at byte 24, and each row adds 5 bytes.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(img[0]), blockOf(img) + 24);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(img[1]), blockOf(img) + 29);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(img[2]), blockOf(img) + 34);
    EXPECT_EQ(std::vector<unsigned char>(img[0], img[0] + 15), std::vector<unsigned char>(15, 0));
    // Row-major through row 0: row 1 starts right after row 0's last pixel.
    for (int i = 0; i < 15; ++i) {
        img[0][i] = static_cast<unsigned char>(i + 1);
    }
    EXPECT_EQ(img[1][0], 6);
    EXPECT_EQ(img[2][4], 15);
    G3FreeImage(img);
}

// A width of 7 and a pixel size of 3 make rows of 21 bytes, so any rounding up of the row length
// to an aligned size would show.
TEST(G3Image, EveryAllocatorLaysRowsBackToBackAndReadsZero) {
    const int width = 7;
    const int height = 4;
    struct Case {
        const char* name;
        void** img;
        size_t size;
    };
    const Case cases[] = {
        {"byte", reinterpret_cast<void**>(G3AllocByteImage(width, height)), 1},
        {"cbyte", reinterpret_cast<void**>(G3CAllocByteImage(width, height)), 1},
        {"int", reinterpret_cast<void**>(G3AllocIntImage(width, height)), 4},
        {"cint", reinterpret_cast<void**>(G3CAllocIntImage(width, height)), 4},
        {"type3", G3AllocTypeImage(width, height, 3), 3},
        {"ctype3", G3CAllocTypeImage(width, height, 3), 3},
        {"ushort", reinterpret_cast<void**>(G3CAllocUShortImage(width, height)), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.img, nullptr);
        // The row table takes height x 8 bytes whatever the pixel type is, here 32.
        const unsigned char* pixels = blockOf(c.img) + height * 8;
        for (int y = 0; y < height; ++y) {
            EXPECT_EQ(static_cast<const unsigned char*>(c.img[y]), pixels + y * width * c.size);
        }
        const size_t bytes = width * height * c.size;
        EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + bytes),
                  std::vector<unsigned char>(bytes, 0));
        G3FreeImage(c.img);
    }
}

TEST(G3Image, CopiesMovePixelsOnlyAndReturnTheTarget) {
    int32_t** a = G3AllocIntImage(4, 4);
    int32_t** b = G3AllocIntImage(4, 4);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 16; ++i) {
        // Values run from -7 to 14993, so negative numbers and more than the lowest byte have to
        // survive the copy.
        a[0][i] = i * 1000 - 7;
    }
    // A copy that included the row tables would make b's rows point into a, and the two images
    // would then share pixels and be freed wrongly. The saved tables prove that both stay as they
    // were.
    std::vector<int32_t*> tableA(a, a + 4);
    std::vector<int32_t*> tableB(b, b + 4);
    EXPECT_EQ(G3CopyIntImage(b, a, 4, 4), b[0]);
    EXPECT_EQ(std::memcmp(a[0], b[0], 64), 0);
    EXPECT_EQ(std::vector<int32_t*>(a, a + 4), tableA);
    EXPECT_EQ(std::vector<int32_t*>(b, b + 4), tableB);

    unsigned char** p = G3AllocByteImage(3, 2);
    unsigned char** q = G3CAllocByteImage(3, 2);
    std::memcpy(p[0], "abcdef", 6);
    EXPECT_EQ(G3CopyByteImage(q, p, 3, 2), q[0]);
    EXPECT_EQ(std::memcmp(q[0], "abcdef", 6), 0);

    uint16_t** u = G3CAllocUShortImage(2, 2);
    uint16_t** v = G3CAllocUShortImage(2, 2);
    u[1][1] = 65535;
    EXPECT_EQ(G3CopyUShortImage(v, u, 2, 2), v[0]);
    EXPECT_EQ(v[1][1], 65535);
    for (const void* img :
         {static_cast<const void*>(a), static_cast<const void*>(b), static_cast<const void*>(p),
          static_cast<const void*>(q), static_cast<const void*>(u), static_cast<const void*>(v)}) {
        G3FreeImage(img);
    }
    // Releasing a null image must be harmless.
    G3FreeImage(nullptr);
}

TEST(G3Image, NegativeOrUnrepresentableSizesGiveNull) {
    EXPECT_EQ(G3AllocByteImage(-1, 3), nullptr);
    EXPECT_EQ(G3CAllocIntImage(3, -1), nullptr);
    // The product of these sizes does not fit in size_t. A wrapped product would give a block far
    // too small for the image.
    EXPECT_EQ(G3CAllocTypeImage(INT_MAX, INT_MAX, SIZE_MAX / 2), nullptr);
    unsigned char** empty = G3AllocByteImage(0, 2);
    ASSERT_NE(empty, nullptr);
    // Zero-width rows occupy no bytes, so both row pointers hold the same address. Such an image
    // is valid, not an error, and must still be freed.
    EXPECT_EQ(empty[0], empty[1]);
    G3FreeImage(empty);
}

TEST(G3Image, IntegerHelpers) {
    const int32_t one[] = {-42};
    const int32_t four[] = {4, -9, -9, 2};
    EXPECT_EQ(G3IntMin(one, 1), -42);
    EXPECT_EQ(G3IntMax(one, 1), -42);
    EXPECT_EQ(G3IntMin(four, 4), -9);
    EXPECT_EQ(G3IntMax(four, 4), 4);
    const unsigned char bytes[] = {3, 250, 7};
    EXPECT_EQ(G3ByteMax(bytes, 3), 250);
    EXPECT_EQ(G3ByteMin(bytes, 3), 3);
    EXPECT_EQ(G3AbsInt(-5), 5);
    EXPECT_EQ(G3AbsInt(5), 5);
    // The positive value of INT_MIN does not fit in an int, so it comes back unchanged and still
    // negative.
    EXPECT_EQ(G3AbsInt(INT_MIN), INT_MIN);
    EXPECT_EQ(G3SqrInt(-7), 49);
    // Squares wrap modulo 2^32: 65536 squared is exactly 2^32, hence 0. 46341 is the smallest
    // value whose square, 2147488281, exceeds INT_MAX, so the result is negative.
    EXPECT_EQ(G3SqrInt(65536), 0);
    EXPECT_EQ(G3SqrInt(46341), static_cast<int>(46341u * 46341u));
}

}  // namespace
