/*
 * Checks the static image steps of LocalStorage_BMP: transpose, centre crop and area-averaging
 * resize. Small cases use fixed pixels with results worked by hand, while larger resizes are
 * compared with overlapResize, a plain reference that weighs source cells through overlapAverage.
 * The comparison is exact to the byte, so the reference has to keep the same 1/1024 steps, pass
 * order and rounding as the code under test.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include "COSAPI/fpmodule/LocalStorage_BMP.h"
#include "tests/unit/fpmodule/HostStorageTestSupport.h"

namespace {

using namespace storagetest;

// Area average by overlap: each source pixel weighs what its cell shares with the
// output pixel's span, in 1/1024 steps; halves round up.
template <typename Pixel>
uint8_t overlapAverage(uint64_t start, uint64_t step, unsigned cells, Pixel pixel) {
    // Half the step is added up front so that the final division rounds halves up: pixels 0 and 1
    // under a step of 2048 give (1024 + 0 + 1024) / 2048 = 1.
    uint64_t sum = step / 2;
    for (uint64_t cell = 0; cell < cells; ++cell) {
        const uint64_t lo = std::max(start, cell * 1024);
        const uint64_t hi = std::min(start + step, (cell + 1) * 1024);
        // Cells outside the span have hi <= lo; without the test the unsigned difference would
        // wrap to a huge weight.
        sum += (hi > lo ? hi - lo : 0) * pixel(cell);
    }
    return static_cast<uint8_t>(sum / step);
}

Bytes overlapResize(const Bytes& source, unsigned w, unsigned h, unsigned W, unsigned H) {
    // The steps are cut down to whole 1/1024ths, so the spans cannot run past the source: 64 rows
    // to 46 give 1424, and 46 * 1424 = 65504 stays below 65536.
    const uint64_t b = uint64_t{h} * 1024 / H;
    const uint64_t c = uint64_t{w} * 1024 / W;
    Bytes columns(size_t{w} * H);
    for (unsigned i = 0; i < H; ++i) {
        for (unsigned x = 0; x < w; ++x) {
            columns[i * w + x] =
                overlapAverage(i * b, b, h, [&](uint64_t y) { return source[y * w + x]; });
        }
    }
    Bytes out(size_t{W} * H);
    for (unsigned i = 0; i < H; ++i) {
        for (unsigned j = 0; j < W; ++j) {
            out[i * W + j] =
                overlapAverage(j * c, c, w, [&](uint64_t x) { return columns[i * w + x]; });
        }
    }
    return out;
}

TEST(BmpImageStepsTest, TransposeMirrorsAlongTheMainDiagonal) {
    const Bytes source = {1, 2, 3, 4, 5, 6};
    Bytes target(6);
    ASSERT_EQ(LocalStorage_BMP::rotateBmp(2, 3, source.data(), target.data()), cosret::OK);
    EXPECT_EQ(target, (Bytes{1, 3, 5, 2, 4, 6}));
    EXPECT_EQ(LocalStorage_BMP::rotateBmp(2, 3, nullptr, target.data()), cosret::ARGUMENTBAD);
    // An empty image is a success with nothing to turn, not a bad argument.
    EXPECT_EQ(LocalStorage_BMP::rotateBmp(0, 3, source.data(), target.data()), cosret::OK);
}

TEST(BmpImageStepsTest, CropTakesTheCentre) {
    Bytes frame(96 * 112);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint8_t>((i / 96) * 3 + i % 96);
    }
    Bytes crop(86 * 107);
    ASSERT_EQ(LocalStorage_BMP::crop_image(frame.data(), crop.data(), 96, 112, 86, 107),
              cosret::OK);
    for (size_t row = 0; row < 107; ++row) {
        for (size_t column = 0; column < 86; ++column) {
            // The margins are half the difference, cut down: (112 - 107) / 2 = 2 rows above and
            // (96 - 86) / 2 = 5 columns to the left.
            ASSERT_EQ(crop[row * 86 + column], frame[(row + 2) * 96 + column + 5]);
        }
    }
    EXPECT_EQ(LocalStorage_BMP::crop_image(frame.data(), crop.data(), 96, 112, 97, 107),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(LocalStorage_BMP::crop_image(frame.data(), crop.data(), 96, 112, 86, 113),
              cosret::ARGUMENTBAD);
}

TEST(BmpImageStepsTest, HalvingAveragesPairsAndRoundsHalvesUp) {
    const Bytes source = {0, 1, 10, 20, 0, 0, 30, 41, 255, 255, 7, 8, 254, 255, 9, 9};
    Bytes target(4);
    ASSERT_EQ(LocalStorage_BMP::resaleBmp(4, 4, source.data(), 2, 2, target.data()), cosret::OK);
    // The row pass gives (0, 1, 20, 31) and (255, 255, 8, 9); a half rounds up each time.
    EXPECT_EQ(target, (Bytes{1, 26, 255, 9}));
}

TEST(BmpImageStepsTest, ReductionsMatchTheAreaAverage) {
    struct Case {
        unsigned w, h, W, H;
    };
    // The last case enlarges: 30 columns to 45 give a step of 682, less than one cell, so a span
    // can fall inside a single source pixel.
    for (const Case& c : {Case{80, 64, 57, 46}, Case{96, 112, 86, 107}, Case{40, 40, 10, 10},
                          Case{30, 20, 45, 33}}) {
        const Bytes source = storedPattern(size_t{c.w} * c.h, c.W);
        Bytes target(size_t{c.W} * c.H);
        ASSERT_EQ(LocalStorage_BMP::resaleBmp(c.w, c.h, source.data(), c.W, c.H, target.data()),
                  cosret::OK);
        EXPECT_EQ(target, overlapResize(source, c.w, c.h, c.W, c.H))
            << c.w << "x" << c.h << " to " << c.W << "x" << c.H;
    }
}

TEST(BmpImageStepsTest, SizesWithoutASpanAreRefused) {
    const Bytes source(4, 9);
    Bytes target(2048 * 2);
    EXPECT_EQ(LocalStorage_BMP::resaleBmp(2, 2, source.data(), 0, 2, target.data()),
              cosret::ARGUMENTBAD);
    // Two columns are 2048 steps, so 2049 outputs would get a step of 2048 / 2049 = 0 and have
    // nothing to average.
    EXPECT_EQ(LocalStorage_BMP::resaleBmp(2, 2, source.data(), 2049, 1, target.data()),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(LocalStorage_BMP::resaleBmp(0, 2, source.data(), 1, 1, target.data()),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(LocalStorage_BMP::resaleBmp(2, 2, nullptr, 1, 1, target.data()), cosret::ARGUMENTBAD);
}

}  // namespace
