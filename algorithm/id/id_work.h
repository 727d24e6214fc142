#ifndef ALGORITHM_ID_ID_WORK_H
#define ALGORITHM_ID_ID_WORK_H

#include <cstddef>
#include <cstdint>

#include "algorithm/id/idsys.h"
#include "algorithm/platform/KernelSysLib.h"

// Work memory of the image tests, released on every way out of a call.

namespace idsys {

// Sizes an image test can work on: at least 1 x 1, at most kIdMaxPixels pixels.
inline bool idUsableSize(int width, int height) {
    return width >= 1 && height >= 1 &&
           static_cast<int64_t>(width) * static_cast<int64_t>(height) <= kIdMaxPixels;
}

// A zero-filled ID byte image; null when it cannot be had or the size is not
// usable.
class IdWorkImage {
  public:
    IdWorkImage(int width, int height)
        : rows_(idUsableSize(width, height) ? IDAllocByteImage(width, height) : nullptr) {}
    ~IdWorkImage() { IDFreeImage(rows_, 0); }
    IdWorkImage(const IdWorkImage&) = delete;
    IdWorkImage& operator=(const IdWorkImage&) = delete;
    explicit operator bool() const { return rows_ != nullptr; }
    unsigned char** rows() const { return rows_; }
    unsigned char* data() const { return rows_[0]; }

  private:
    unsigned char** rows_;
};

// count zero-filled values of T from KSCAlloc; null when they cannot be had.
template <typename T>
class IdWorkArray {
  public:
    explicit IdWorkArray(size_t count) : values_(static_cast<T*>(KSCAlloc(count, sizeof(T)))) {}
    ~IdWorkArray() { KSFree(values_); }
    IdWorkArray(const IdWorkArray&) = delete;
    IdWorkArray& operator=(const IdWorkArray&) = delete;
    explicit operator bool() const { return values_ != nullptr; }
    T* get() const { return values_; }
    T& operator[](size_t i) const { return values_[i]; }

  private:
    T* values_;
};

}  // namespace idsys

#endif
