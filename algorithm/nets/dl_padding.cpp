/*
 * Converts planes between a packed layout and one with extra cells around each side. The padding
 * functions work out where the first inner cell lies and leave the row copying to one shared
 * helper, while shrinking undoes the layout inside a single buffer. Only the flexible variant
 * allocates. The others write into the caller's buffer and touch inner cells alone, so a border
 * keeps what that buffer held before.
 */
#include <cstddef>
#include <cstring>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/platform/KernelSysLib.h"

namespace {

// Copies a packed width x height plane into a plane `stride` wide at `at`.
template <typename T>
void place(const T* in, int width, int height, T* at, ptrdiff_t stride) {
    for (int y = 0; y < height; ++y) {
        // memcpy requires that input and output do not overlap, so padding cannot be done in
        // place.
        std::memcpy(at + y * stride, in + static_cast<ptrdiff_t>(y) * width,
                    static_cast<size_t>(width) * sizeof(T));
    }
}

template <typename T>
void multiplePadding(const T* in, T* out, int channels, int width, int height, int pad) {
    // A negative width would become a huge byte count in memcpy; output stays untouched here.
    if (channels < 0 || width < 0 || height < 0 || pad < 0) {
        return;
    }
    // Width 4, height 3 and pad 1 give W = 6 and plane = 30, against 12 packed values.
    const ptrdiff_t W = static_cast<ptrdiff_t>(width) + 2 * pad;
    const ptrdiff_t plane = W * (static_cast<ptrdiff_t>(height) + 2 * pad);
    const ptrdiff_t packed = static_cast<ptrdiff_t>(width) * height;
    for (int c = 0; c < channels; ++c) {
        // With those numbers channel 1 is read from 12 and its first inner cell is 30 + 6 + 1 =
        // 37.
        place(in + c * packed, width, height, out + c * plane + pad * W + pad, W);
    }
}

}  // namespace

int32_t* dl_create_padding(const int32_t* in, int width, int height) {
    return dl_create_padding_flexible(in, width, height, 1, 1, 1, 1);
}

int32_t* dl_create_padding_flexible(const int32_t* in, int width, int height, int top, int bottom,
                                    int left, int right) {
    // Null stands for a negative size as well as for a failed allocation.
    if (width < 0 || height < 0 || top < 0 || bottom < 0 || left < 0 || right < 0) {
        return nullptr;
    }
    const ptrdiff_t W = static_cast<ptrdiff_t>(width) + left + right;
    const ptrdiff_t H = static_cast<ptrdiff_t>(height) + top + bottom;
    int32_t* out = static_cast<int32_t*>(KSCAlloc(static_cast<size_t>(W * H), sizeof(int32_t)));
    if (out != nullptr) {
        place(in, width, height, out + top * W + left, W);
    }
    return out;
}

void dl_create_multiple_padding(const int32_t* in, int32_t* out, int channels, int width,
                                int height, int pad) {
    multiplePadding(in, out, channels, width, height, pad);
}

void dl_create_multiple_padding_s16(const int16_t* in, int16_t* out, int channels, int width,
                                    int height, int pad) {
    multiplePadding(in, out, channels, width, height, pad);
}

// Each row moves to a lower address than it had, so moving in order never
// overwrites a row still to be moved.
int dl_shrink_multiple_padding(int32_t* buf, int channels, int width, int height, int pad) {
    if (channels < 0 || width < 0 || height < 0 || pad < 0) {
        return channels;
    }
    const ptrdiff_t W = static_cast<ptrdiff_t>(width) + 2 * pad;
    const ptrdiff_t plane = W * (static_cast<ptrdiff_t>(height) + 2 * pad);
    for (int c = 0; c < channels; ++c) {
        for (int y = 0; y < height; ++y) {
            // With pad 0 source and destination are the same row, which memmove permits and memcpy
            // does not.
            std::memmove(buf + (static_cast<ptrdiff_t>(c) * height + y) * width,
                         buf + c * plane + (y + pad) * W + pad,
                         static_cast<size_t>(width) * sizeof(int32_t));
        }
    }
    return channels;
}
