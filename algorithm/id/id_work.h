#ifndef ALGORITHM_ID_ID_WORK_H
#define ALGORITHM_ID_ID_WORK_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "algorithm/id/id_window.h"
#include "algorithm/id/idsys.h"
#include "algorithm/platform/KernelSysLib.h"

// Work memory of the image tests, released on every way out of a call.

namespace idsys {

// A zero-filled ID byte image, or one holding a copy of width x height bytes
// from src; null when it cannot be had, the size is not usable or src is null.
class IdWorkImage {
  public:
    IdWorkImage(int width, int height)
        : rows_(detail::imageUsable(width, height) ? IDAllocByteImage(width, height) : nullptr) {}
    IdWorkImage(const unsigned char* src, int width, int height)
        : IdWorkImage(src != nullptr ? width : 0, height) {
        if (rows_ != nullptr) {
            std::memcpy(rows_[0], src, static_cast<size_t>(width) * static_cast<size_t>(height));
        }
    }
    ~IdWorkImage() { IDFreeImage(rows_, 0); }
    IdWorkImage(const IdWorkImage&) = delete;
    IdWorkImage& operator=(const IdWorkImage&) = delete;
    explicit operator bool() const { return rows_ != nullptr; }
    unsigned char** rows() const { return rows_; }
    unsigned char* data() const { return rows_[0]; }

  private:
    unsigned char** rows_;
};

// The image itself, or a min-max stretched copy of it when stretch is set;
// pixels() is null when that copy cannot be had, so a test fails rather than
// judge an image it did not ask for.
class IdWorkStretch {
  public:
    IdWorkStretch(const unsigned char* image, int width, int height, bool stretch)
        : copy_(stretch && image != nullptr ? width : 0, height),
          pixels_(stretch ? (copy_ ? copy_.data() : nullptr) : image) {
        if (copy_) {
            IDMaxMinNorImage(copy_.data(), image, width, height);
        }
    }
    const unsigned char* pixels() const { return pixels_; }

  private:
    IdWorkImage copy_;
    const unsigned char* pixels_;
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
