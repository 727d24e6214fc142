/*
 * Allocates, frees and copies row-table images through the G3 functions, refusing sizes whose
 * block would pass the signed 32-bit limit, and counts the 16 x 16 blocks in an image.
 */
#include <cstdint>
#include <limits>

#include "algorithm/id/idsys.h"
#include "algorithm/image/g3_sys.h"

namespace idsys {

namespace {

// The record's block (row table and rows) must fit a signed 32-bit size.
bool blockFits(int width, int height, int size) {
    // Negative values go first: two of them could multiply to a plausible size, and a negative
    // size would turn huge as size_t.
    if (width < 0 || height < 0 || size < 0) {
        return false;
    }
    // Summed in 64 bits: a 108 x 21 int32_t image with 8-byte pointers needs 168 + 9072 = 9240
    // bytes.
    const int64_t bytes = static_cast<int64_t>(height) * static_cast<int64_t>(sizeof(void*)) +
                          static_cast<int64_t>(width) * height * size;
    return bytes <= std::numeric_limits<int32_t>::max();
}

}  // namespace

void** IDAllocTypeImage(int width, int height, int size) {
    if (!blockFits(width, height, size)) {
        return nullptr;
    }
    return G3CAllocTypeImage(width, height, static_cast<size_t>(size));
}

unsigned char** IDAllocByteImage(int width, int height) {
    return blockFits(width, height, 1) ? G3CAllocByteImage(width, height) : nullptr;
}

int32_t** IDAllocIntImage(int width, int height) {
    return blockFits(width, height, sizeof(int32_t)) ? G3CAllocIntImage(width, height) : nullptr;
}

void IDFreeImage(const void* img, int /*unusedHeight*/) {
    G3FreeImage(img);
}

void IDFree2DImage(const void* block) {
    G3FreeImage(block);
}

void IDCopyByteImage(unsigned char* const* dst, const unsigned char* const* src, int width,
                     int height) {
    G3CopyByteImage(dst, src, width, height);
}

// Counts whole blocks and drops the remainder: 108 x 21 gives 6 across and 1 down. A null output
// is skipped.
void IDComputeBlockedImageSize(int width, int height, int* across, int* down) {
    if (across != nullptr) {
        *across = width / 16;
    }
    if (down != nullptr) {
        *down = height / 16;
    }
}

}  // namespace idsys
