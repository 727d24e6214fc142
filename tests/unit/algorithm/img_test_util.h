/*
 * Supplies image fixtures and reference window calculations for the image tests. TestImage wraps a
 * row table from G3AllocByteImage and releases it in its destructor, while TestImage16 builds its
 * own table over a vector. Both can be read by coordinates or passed on as row pointers.
 * windowMean averages what windowValues collects, which gives tests a direct result to compare
 * with.
 */
#ifndef TESTS_UNIT_ALGORITHM_IMG_TEST_UTIL_H
#define TESTS_UNIT_ALGORITHM_IMG_TEST_UTIL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "algorithm/image/g3_sys.h"

// A byte G3 image owned by the test.
class TestImage {
  public:
    TestImage(int width, int height, unsigned char value = 0)
        : width_(width), height_(height), rows_(G3AllocByteImage(width, height)) {
        EXPECT_NE(rows_, nullptr);
        // The fill runs from rows_[0] over width * height bytes, so this class relies on the rows
        // lying back to back in one block.
        std::fill(data(), data() + size(), value);
    }
    // Pixels come row by row. A shorter list leaves the remaining pixels at 0; a longer one would
    // write past the image.
    TestImage(int width, int height, const std::vector<unsigned char>& pixels)
        : TestImage(width, height) {
        std::copy(pixels.begin(), pixels.end(), data());
    }
    ~TestImage() { G3FreeImage(rows_); }
    // The destructor frees rows_, so a copy would free the same table twice.
    TestImage(const TestImage&) = delete;
    TestImage& operator=(const TestImage&) = delete;

    unsigned char** rows() const { return rows_; }
    unsigned char* data() const { return rows_[0]; }
    int size() const { return width_ * height_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Const covers only the pointers, so pixels can be changed through a const TestImage.
    unsigned char& at(int x, int y) const { return rows_[y][x]; }
    std::vector<unsigned char> pixels() const { return {data(), data() + size()}; }
    int count(unsigned char value) const {
        return static_cast<int>(std::count(data(), data() + size(), value));
    }

    // Sets [x0, x1) x [y0, y1) to value.
    void fill(int x0, int x1, int y0, int y1, unsigned char value) const {
        for (int y = y0; y < y1; ++y) {
            std::fill(rows_[y] + x0, rows_[y] + x1, value);
        }
    }

    // Both bounds are included and must lie within 0 to 255, since the cast to a byte would wrap
    // other values.
    void randomise(unsigned seed, int low = 0, int high = 255) const {
        std::mt19937 generator(seed);
        std::uniform_int_distribution<int> pick(low, high);
        for (int i = 0; i < size(); ++i) {
            data()[i] = static_cast<unsigned char>(pick(generator));
        }
    }

  private:
    int width_;
    int height_;
    unsigned char** rows_;
};

// A signed 16-bit image with its own row table.
class TestImage16 {
  public:
    TestImage16(int width, int height, int16_t value = 0)
        : width_(width), pixels_(static_cast<size_t>(width) * height, value), rows_(height) {
        for (int y = 0; y < height; ++y) {
            // Each entry points into pixels_, so that vector must keep its size once the table is
            // built.
            rows_[y] = pixels_.data() + static_cast<size_t>(y) * width;
        }
    }
    int16_t* const* rows() { return rows_.data(); }
    int16_t at(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    int16_t& at(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  private:
    int width_;
    std::vector<int16_t> pixels_;
    std::vector<int16_t*> rows_;
};

// The pixels of the window of radius r around (x, y) that lie inside the image.
template <typename Value>
std::vector<int> windowValues(int width, int height, int x, int y, int r, Value value) {
    std::vector<int> out;
    // Clipping shortens the window at the borders: with r = 1 the corner (0, 0) yields 4 values
    // rather than 9.
    for (int yy = std::max(0, y - r); yy <= std::min(height - 1, y + r); ++yy) {
        for (int xx = std::max(0, x - r); xx <= std::min(width - 1, x + r); ++xx) {
            out.push_back(value(xx, yy));
        }
    }
    return out;
}

// Floor of the mean of the clipped window, summed directly.
template <typename Value>
int windowMean(int width, int height, int x, int y, int r, Value value) {
    const std::vector<int> v = windowValues(width, height, x, y, r, value);
    int64_t sum = 0;
    for (int p : v) {
        sum += p;
    }
    // The divisor is the clipped count, so the window must overlap the image; an empty one would
    // divide by zero.
    return static_cast<int>(sum / static_cast<int64_t>(v.size()));
}

#endif
