/*
 * Exercises the image generators with a table that passes pixels through, so the handling around
 * the network becomes visible: argument checks, sizes and the copying of rows. The wet and heavy
 * generators keep the image size and must return the input exactly, while super resolution
 * enlarges it and accepts just one output size per input. Outputs are filled with 7 beforehand, a
 * level the inputs do not contain, so a refused call that wrote something is noticed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "algorithm/id/id_generators.h"
#include "algorithm/id/idsys.h"
#include "algorithm/weights/ml_weight_tables.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The built-in generator tables hand the image through unchanged.
const dl_weights kPassThrough{Mar22_srz_e200_SRZ_table, Mar22_srz_e200_SRZ_table_values};

// Levels run from 40 to 189 and repeat after 150 pixels. As 150 is not a multiple of the widths
// used, neighbouring rows differ, and a shifted or swapped row would not compare equal.
Bytes generatorRamp(int width, int height) {
    Bytes image(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<unsigned char>(40 + i % 150);
    }
    return image;
}

TEST(IdGenerators, WetAndHeavyRunTheNetworkOnTheWholeImage) {
    const Bytes image = generatorRamp(23, 17);
    for (auto generator : {idsys::IDgenerate_WettoNormal, idsys::IDgenerate_HeavytoLight}) {
        Bytes out(image.size(), 7);
        EXPECT_EQ(generator(image.data(), out.data(), 23, 17, kPassThrough), 0);
        EXPECT_EQ(out, image);
    }
}

TEST(IdGenerators, WetAndHeavyRefuseMissingPointersAndLeaveTheOutputAlone) {
    const Bytes image = generatorRamp(6, 5);
    for (auto generator : {idsys::IDgenerate_WettoNormal, idsys::IDgenerate_HeavytoLight}) {
        Bytes out(image.size(), 7);
        EXPECT_EQ(generator(nullptr, out.data(), 6, 5, kPassThrough), idsys::ID_ERR_NO_IMAGE);
        EXPECT_EQ(generator(image.data(), nullptr, 6, 5, kPassThrough), idsys::ID_ERR_NO_IMAGE);
        // The length is plausible but the pointer is null, so the pointer itself must be checked.
        EXPECT_EQ(generator(image.data(), out.data(), 6, 5, dl_weights{nullptr, 1113}),
                  idsys::ID_ERR_NO_IMAGE);
        EXPECT_EQ(generator(image.data(), out.data(), 0, 5, kPassThrough), idsys::ID_ERR_NO_IMAGE);
        EXPECT_EQ(out, Bytes(image.size(), 7));
    }
}

TEST(IdGenerators, SuperResolutionTakesOnlyItsOwnOutputSize) {
    struct Case {
        int width, height, outWidth, outHeight;
    };
    // The expected sizes fit 1.4 times each side, rounded up, plus 8 rows: 57 x 46 gives 79.8 and
    // 64.4, hence 80 and 65 + 8 = 73.
    for (const Case c : {Case{120, 25, 168, 43}, Case{57, 46, 80, 73}}) {
        const Bytes image(static_cast<size_t>(c.width) * c.height, 100);
        // One side is off by one at a time, so the match must be exact: a larger output is refused
        // as well as a smaller one.
        const struct { int dw, dh; } wrong[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& d : wrong) {
            // One column and one row larger than the right size, so the buffer really has the room
            // that each wrong size claims.
            Bytes out(static_cast<size_t>(c.outWidth + 1) * (c.outHeight + 1), 7);
            EXPECT_EQ(idsys::IDgenerate_SuperResolution(image.data(), out.data(), c.width, c.height,
                                                        c.outWidth + d.dw, c.outHeight + d.dh,
                                                        kPassThrough),
                      idsys::ID_ERR_OUTPUT_SIZE);
            EXPECT_EQ(out, Bytes(out.size(), 7));
        }
        // Exactly the output's size: the sanitizer run catches a write past it.
        Bytes out(static_cast<size_t>(c.outWidth) * c.outHeight, 7);
        ASSERT_EQ(idsys::IDgenerate_SuperResolution(image.data(), out.data(), c.width, c.height,
                                                    c.outWidth, c.outHeight, kPassThrough),
                  0);
        // Rows well inside come from the image's own rows, which are all 100.
        const int mid = c.outHeight / 2;
        EXPECT_EQ(Bytes(out.begin() + mid * c.outWidth, out.begin() + (mid + 1) * c.outWidth),
                  Bytes(c.outWidth, 100))
            << c.width;
    }
}

TEST(IdGenerators, SuperResolutionRefusals) {
    // The same buffers also serve the 120 x 6 call, which needs less of both. Its output size is
    // the right one for that input, so the refusal concerns the image and not the size.
    const Bytes image(120 * 25, 100);
    Bytes out(168 * 43, 7);
    EXPECT_EQ(
        idsys::IDgenerate_SuperResolution(nullptr, out.data(), 120, 25, 168, 43, kPassThrough),
        idsys::ID_ERR_NO_IMAGE);
    EXPECT_EQ(
        idsys::IDgenerate_SuperResolution(image.data(), nullptr, 120, 25, 168, 43, kPassThrough),
        idsys::ID_ERR_NO_IMAGE);
    EXPECT_EQ(idsys::IDgenerate_SuperResolution(image.data(), out.data(), 120, 25, 168, 43,
                                                dl_weights{nullptr, 1113}),
              idsys::ID_ERR_NO_IMAGE);
    // Too few rows to predict the border from: 120 x 6 gives 168 x 17.
    EXPECT_EQ(
        idsys::IDgenerate_SuperResolution(image.data(), out.data(), 120, 6, 168, 17, kPassThrough),
        idsys::ID_ERR_NO_IMAGE);
    EXPECT_EQ(out, Bytes(out.size(), 7));
}

}  // namespace
