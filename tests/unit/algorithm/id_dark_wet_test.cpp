/*
 * Checks two measures of how wet a fingerprint image looks, and the entry point that chooses
 * between them by image size. IDcount_dark_percentage_bias gives the share of dark, flat pixels
 * plus a bias, and IDget_wet_percentage gives an entropy measure. IDapi_wet_finger_detect runs one
 * of them and logs its entry and result. Results are often preset to 7 to show whether a call
 * wrote them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "algorithm/id/id_detectors.h"
#include "algorithm/id/idsys.h"
#include "algorithm/platform/plat_log_linux.h"

namespace {

// Columns 0..49 black, 50..99 white: with radius 3 the means of columns 47 on
// are above 0, so only the 45 black columns whose deviation window stays clear
// of them are dark and flat, 45 per cent.
std::vector<unsigned char> halfBlack() {
    std::vector<unsigned char> image(100 * 20, 255);
    for (int y = 0; y < 20; ++y) {
        std::fill(image.begin() + y * 100, image.begin() + y * 100 + 50, 0);
    }
    return image;
}

TEST(IdDarkArea, BiasIsAddedAndTheSumCutAt100) {
    const std::vector<unsigned char> image = halfBlack();
    struct Case {
        int bias;
        uint32_t expected;
    };
    // The 45 dark columns are 900 of 2000 pixels. A bias of 55 reaches 100 exactly, while 56 would
    // give 101 and is cut.
    const Case cases[] = {{0, 45}, {2, 47}, {55, 100}, {56, 100}, {200, 100}};
    for (const Case& c : cases) {
        uint32_t result = 7;
        ASSERT_EQ(idsys::IDcount_dark_percentage_bias(nullptr, image.data(), 100, 20, 3, 128, 10,
                                                      c.bias, &result),
                  0);
        EXPECT_EQ(result, c.expected) << c.bias;
    }
}

TEST(IdDarkArea, MaskMarksDarkPixelsAndKeepsTheOthers) {
    const std::vector<unsigned char> image = halfBlack();
    // The fill of 9 shows that pixels which are not dark are left alone rather than cleared, so a
    // caller must set up the mask first.
    std::vector<unsigned char> mask(100 * 20, 9);
    uint32_t result = 0;
    ASSERT_EQ(idsys::IDcount_dark_percentage_bias(mask.data(), image.data(), 100, 20, 3, 128, 10, 0,
                                                  &result),
              0);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 100; ++x) {
            ASSERT_EQ(mask[y * 100 + x], x < 45 ? 255 : 9) << x << "," << y;
        }
    }
}

TEST(IdDarkArea, FlatImageIsNotStretchedAndGivesTheBias) {
    const std::vector<unsigned char> image(64 * 30, 200);
    uint32_t result = 0;
    // No pixel counts as dark, so the 2 is purely the bias that the entry point adds.
    ASSERT_EQ(idsys::IDapi_wet_finger_detect(image.data(), 64, 30, &result), 0);
    EXPECT_EQ(result, 2u);
}

TEST(IdDarkArea, RefusesWhatItCannotMeasure) {
    const std::vector<unsigned char> image(16, 0);
    uint32_t result = 7;
    EXPECT_EQ(idsys::IDcount_dark_percentage_bias(nullptr, nullptr, 4, 4, 3, 128, 10, 2, &result),
              idsys::ID_ERR_NO_IMAGE);
    EXPECT_EQ(
        idsys::IDcount_dark_percentage_bias(nullptr, image.data(), 0, 4, 3, 128, 10, 2, &result),
        idsys::ID_ERR_NO_IMAGE);
    EXPECT_EQ(
        idsys::IDcount_dark_percentage_bias(nullptr, image.data(), 4, 4, 3, 128, 10, 2, nullptr),
        idsys::ID_ERR_NO_IMAGE);
    // The refusals return before writing, so the caller's old value survives.
    EXPECT_EQ(result, 7u);
}

TEST(IdWetMeasure, EntryPointPicksTheEntropyMeasureOnlyFor108By21) {
    // A flat image: no dark pixel, entropy 0 (result 0); the dark-area measure
    // gives its bias 2.
    struct Case {
        int width;
        int height;
        uint32_t expected;
    };
    // 21 x 108 has the same pixel count as 108 x 21, so the choice must rest on width and height
    // separately.
    const Case cases[] = {{108, 21, 0}, {108, 22, 2}, {21, 108, 2}, {107, 21, 2}};
    for (const Case& c : cases) {
        const std::vector<unsigned char> image(c.width * c.height, 200);
        uint32_t result = 7;
        ASSERT_EQ(idsys::IDapi_wet_finger_detect(image.data(), c.width, c.height, &result), 0);
        EXPECT_EQ(result, c.expected) << c.width << "x" << c.height;
    }
}

TEST(IdWetMeasure, DarkStreaksRaiseTheMeasureAndTallImagesAreSafe) {
    // Row y dark in columns 1 to 5 y: every interior row has its own count, and
    // the column counts spread over 0..19, so the entropies sum past 575.
    std::vector<unsigned char> image(108 * 21, 200);
    for (int y = 0; y < 21; ++y) {
        // Row 20 ends at column 100, so the bound of 108 never cuts a streak.
        for (int x = 1; x <= 5 * y && x < 108; ++x) {
            image[y * 108 + x] = 10;
        }
    }
    uint32_t result = 0;
    ASSERT_EQ(idsys::IDget_wet_percentage(image.data(), 108, 21, &result), 0);
    EXPECT_GT(result, 0u);
    EXPECT_LE(result, 100u);
    // The same bytes as 21 x 108: more rows than columns.
    ASSERT_EQ(idsys::IDget_wet_percentage(image.data(), 21, 108, &result), 0);
    EXPECT_LE(result, 100u);
    // A single pixel has no interior, yet the call succeeds with 0.
    ASSERT_EQ(idsys::IDget_wet_percentage(image.data(), 1, 1, &result), 0);
    EXPECT_EQ(result, 0u);
}

// The log level is a global shared with the other tests in the program, so it is saved before each
// test and put back afterwards, even when an assertion fails.
class IdWetLog : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = g_log_level;
        g_log_level = ALGO_LOG_TRACE;
    }
    void TearDown() override { g_log_level = saved_; }

  private:
    uint32_t saved_ = 0;
};

TEST_F(IdWetLog, ExitLineCarriesTheResultAndIsMissingAfterANullImage) {
    const std::vector<unsigned char> image(64 * 30, 200);
    uint32_t result = 0;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(idsys::IDapi_wet_finger_detect(image.data(), 64, 30, &result), 0);
    // Fetching the text also ends the capture, which has to happen before the next one starts.
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("995500==>"), std::string::npos);
    // The number after the arrow is the result, here the bias of 2 for a flat image.
    EXPECT_NE(out.find("9955FF==>2"), std::string::npos);
    EXPECT_NE(out.find("ImageDetectLib"), std::string::npos);

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(idsys::IDapi_wet_finger_detect(nullptr, 64, 30, &result), idsys::ID_ERR_NO_IMAGE);
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("995500==>"), std::string::npos);
    // The entry line is written before the image is checked, so a refused call leaves an entry
    // without an exit.
    EXPECT_EQ(out.find("9955FF"), std::string::npos);
}

}  // namespace
