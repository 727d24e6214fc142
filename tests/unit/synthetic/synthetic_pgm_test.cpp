/*
 * Checks the exact bytes writePgm produces, and that a refused image or path gives false and
 * leaves nothing in the directory.
 */
#include <gtest/gtest.h>

#include <string>

#include "emulator/synthetic/GreyImage.h"
#include "unit/service/service_test_files.h"

namespace {

using fpsynth::GreyImage;

TEST(SyntheticPgm, WritesAHeaderAndThePixelsRowByRow) {
    svctest::TempDir dir;
    GreyImage image{3, 2, {0, 1, 2, 253, 254, 255}};
    ASSERT_TRUE(fpsynth::writePgm(dir.file("a.pgm"), image));
    // The length 6 is given because the pixel data starts with a zero byte, which would otherwise
    // end the string at once.
    const std::string expected =
        std::string("P5\n3 2\n255\n") + std::string("\x00\x01\x02\xfd\xfe\xff", 6);
    EXPECT_EQ(svctest::readWhole(dir.file("a.pgm")), expected);
}

TEST(SyntheticPgm, RefusesMalformedImagesAndUnwritablePaths) {
    svctest::TempDir dir;
    EXPECT_FALSE(fpsynth::writePgm(dir.file("empty.pgm"), GreyImage{}));
    EXPECT_FALSE(fpsynth::writePgm(dir.file("short.pgm"), GreyImage{3, 2, {1, 2, 3}}));
    // The product of -3 and -2 is 6 and matches the pixel count, so the signs must be checked
    // themselves.
    EXPECT_FALSE(
        fpsynth::writePgm(dir.file("negative.pgm"), GreyImage{-3, -2, {1, 2, 3, 4, 5, 6}}));
    EXPECT_FALSE(fpsynth::writePgm(dir.file("missing/a.pgm"), GreyImage{1, 1, {7}}));
    EXPECT_TRUE(svctest::entries(dir.path()).empty());
}

}  // namespace
