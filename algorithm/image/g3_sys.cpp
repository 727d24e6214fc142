/*
 * Builds row-table images in a single allocation and copies or frees them whole. The byte count is
 * worked out first, with one reserved value for sizes that cannot be represented; only then is the
 * block requested and its row pointers filled in. The typed allocators are thin wrappers over that
 * path, so a bad size and a failed allocation both reach the caller as null. Copies move all rows
 * at once through row 0, which relies on the rows lying back to back.
 */
#include "algorithm/image/g3_sys.h"

#include <cstring>
#include <limits>

#include "algorithm/platform/KernelSysLib.h"

namespace {

constexpr size_t kNoSize = std::numeric_limits<size_t>::max();

// Bytes of the pixel block, or kNoSize for a negative or unrepresentable size.
size_t pixelBytes(int width, int height, size_t size) {
    if (width < 0 || height < 0) {
        return kNoSize;
    }
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Dividing instead of multiplying keeps the test itself from overflowing, and the - 1 keeps a
    // real byte count from equalling kNoSize. Size 0 skips the division and gives 0 bytes.
    if (size != 0 && cells > (kNoSize - 1) / size) {
        return kNoSize;
    }
    return cells * size;
}

size_t blockBytes(int width, int height, size_t size) {
    const size_t pixels = pixelBytes(width, height, size);
    // A negative height wraps here, but pixels is then kNoSize and the test below returns before
    // table is used.
    const size_t table = static_cast<size_t>(height) * sizeof(void*);
    if (pixels == kNoSize || pixels > kNoSize - 1 - table) {
        return kNoSize;
    }
    return pixels + table;
}

// Stores the row pointers with their own element type, so that the table is read
// through the same type it was written with.
template <typename T>
T** layRows(void* block, int width, int height, size_t size) {
    if (block == nullptr) {
        return nullptr;
    }
    T** rows = static_cast<T**>(block);
    // Pixels start right after the table: with 8-byte pointers, a 3 x 2 int32_t image takes 16 +
    // 24 = 40 bytes and its row 1 starts at byte 16 + 12 = 28.
    unsigned char* pixels = reinterpret_cast<unsigned char*>(rows + height);
    const size_t rowBytes = static_cast<size_t>(width) * size;
    for (int y = 0; y < height; ++y) {
        rows[y] = static_cast<T*>(static_cast<void*>(pixels + static_cast<size_t>(y) * rowBytes));
    }
    return rows;
}

// A new image; KSAlloc and KSCAlloc both hand the block out zero-filled.
template <typename T>
T** newImage(int width, int height, size_t size, bool counted) {
    const size_t bytes = blockBytes(width, height, size);
    if (bytes == kNoSize) {
        return nullptr;
    }
    void* block = counted ? KSCAlloc(bytes, 1) : KSAlloc(bytes);
    return layRows<T>(block, width, height, size);
}

template <typename T>
T** clearPixels(T** img, int width, int height, size_t size) {
    // With height 0 the table has no entry, so img[0] must not be read. A non-null img has already
    // passed the size check, so pixelBytes cannot give kNoSize here.
    if (img != nullptr && height > 0) {
        std::memset(img[0], 0, pixelBytes(width, height, size));
    }
    return img;
}

template <typename T>
T* copyPixels(T* const* dst, const T* const* src, int width, int height) {
    const size_t bytes = pixelBytes(width, height, sizeof(T));
    // Null means nothing was copied: the size was refused, or there is no row 0 to read. Width 0
    // with rows present copies nothing yet still returns dst[0].
    if (bytes == kNoSize || height == 0) {
        return nullptr;
    }
    if (bytes != 0) {
        std::memcpy(dst[0], src[0], bytes);
    }
    return dst[0];
}

}  // namespace

unsigned char** G3AllocByteImage(int width, int height) {
    return newImage<unsigned char>(width, height, 1, false);
}

unsigned char** G3CAllocByteImage(int width, int height) {
    return clearPixels(G3AllocByteImage(width, height), width, height, 1);
}

int32_t** G3AllocIntImage(int width, int height) {
    return newImage<int32_t>(width, height, sizeof(int32_t), false);
}

int32_t** G3CAllocIntImage(int width, int height) {
    return clearPixels(G3AllocIntImage(width, height), width, height, sizeof(int32_t));
}

G3Image G3AllocTypeImage(int width, int height, size_t size) {
    return newImage<void>(width, height, size, false);
}

G3Image G3CAllocTypeImage(int width, int height, size_t size) {
    return newImage<void>(width, height, size, true);
}

uint16_t** G3CAllocUShortImage(int width, int height) {
    return newImage<uint16_t>(width, height, sizeof(uint16_t), true);
}

void G3FreeImage(const void* img) {
    KSFree(img);
}

unsigned char* G3CopyByteImage(unsigned char* const* dst, const unsigned char* const* src,
                               int width, int height) {
    return copyPixels(dst, src, width, height);
}

uint16_t* G3CopyUShortImage(uint16_t* const* dst, const uint16_t* const* src, int width,
                            int height) {
    return copyPixels(dst, src, width, height);
}

int32_t* G3CopyIntImage(int32_t* const* dst, const int32_t* const* src, int width, int height) {
    return copyPixels(dst, src, width, height);
}
