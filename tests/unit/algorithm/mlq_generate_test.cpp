/*
 * Runs the image generators of the library end to end on a started sensor: wet-to-normal,
 * heavy-to-light and super resolution. Each test starts a sensor type first, because that choice
 * decides whether a call is served, and then hands over a small synthetic image. Output buffers
 * are prefilled with 7, so an untouched buffer can be told from a written one. That is how the
 * refusal tests show that a rejected call wrote nothing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "algorithm/api/RoroAlgorithmAPI.h"
#include "algorithm/api/g3api_mlq.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/sensor_started_util.h"

namespace {

using Bytes = std::vector<unsigned char>;

using MlqGenerate = SensorStartedTest;

// Pixel i gets 30 + i % 180, so values stay within 30 to 209 and never equal the 7 that marks an
// unwritten output. With a width of 108 the pattern of 180 does not line up with the rows, so
// neighbouring rows differ and a shifted or repeated row would break the comparison.
Bytes mlqRamp(int width, int height) {
    Bytes image(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<unsigned char>(30 + i % 180);
    }
    return image;
}

// The library's generator tables hand the image through, so the generated
// image is the input for every sensor type's table.
TEST_F(MlqGenerate, WetAndHeavyImagesForEverySensorTable) {
    const Bytes image = mlqRamp(108, 21);
    // Every type needs its own start and stop, since the tables under test belong to the started
    // sensor.
    for (int type : {23, 29, 35, 19}) {
        start(type);
        for (auto generator : {g3api_wet_to_normal, g3api_heavy_to_light}) {
            Bytes out(image.size(), 7);
            EXPECT_EQ(generator(image.data(), out.data(), 108, 21), G3_OK) << type;
            EXPECT_EQ(out, image) << type;
        }
        stop();
    }
}

TEST_F(MlqGenerate, WetAndHeavyRefuseMissingBuffers) {
    start(29);
    const Bytes image = mlqRamp(108, 21);
    for (auto generator : {g3api_wet_to_normal, g3api_heavy_to_light}) {
        Bytes out(image.size(), 7);
        EXPECT_EQ(generator(nullptr, out.data(), 108, 21), G3_ERR_NULL);
        EXPECT_EQ(generator(image.data(), nullptr, 108, 21), G3_ERR_NULL);
        // An empty width gets the same code as a missing buffer.
        EXPECT_EQ(generator(image.data(), out.data(), 0, 21), G3_ERR_NULL);
        EXPECT_EQ(out, Bytes(image.size(), 7));
    }
}

TEST_F(MlqGenerate, SuperResolutionOnlyForItsSensor) {
    start(29);
    const Bytes image(108 * 21, 100);
    const g3_resolution_sizes sizes{151, 38, 108, 21};
    Bytes out(151 * 38, 7);
    // The same sizes succeed under type 23 below, so the refusal here comes from the sensor type
    // alone.
    EXPECT_EQ(g3api_super_resolution(image.data(), out.data(), &sizes), G3_ERR_SENSOR_NOT_SERVED);
    EXPECT_EQ(out, Bytes(out.size(), 7));
}

TEST_F(MlqGenerate, SuperResolutionFillsExactlyTheEnlargedImage) {
    start(23);
    const Bytes image(108 * 21, 100);
    const g3_resolution_sizes sizes{151, 38, 108, 21};
    // Exactly 151 x 38: the sanitizer run catches a write past it.
    Bytes out(151 * 38, 7);
    ASSERT_EQ(g3api_super_resolution(image.data(), out.data(), &sizes), G3_OK);
    // The middle rows come from the image's own rows, all 100.
    EXPECT_EQ(Bytes(out.begin() + 19 * 151, out.begin() + 20 * 151), Bytes(151, 100));
}

TEST_F(MlqGenerate, SuperResolutionRefusals) {
    start(23);
    const Bytes image(108 * 21, 100);
    Bytes out(151 * 38, 7);
    const g3_resolution_sizes sizes{151, 38, 108, 21};
    EXPECT_EQ(g3api_super_resolution(nullptr, out.data(), &sizes), G3_ERR_NULL);
    EXPECT_EQ(g3api_super_resolution(image.data(), nullptr, &sizes), G3_ERR_NULL);
    EXPECT_EQ(g3api_super_resolution(image.data(), out.data(), nullptr), G3_ERR_NULL);
    const g3_resolution_sizes empty{151, 38, 0, 21};
    EXPECT_EQ(g3api_super_resolution(image.data(), out.data(), &empty), G3_ERR_NULL);
    // Too few rows to predict the border from.
    const g3_resolution_sizes low{151, 38, 108, 5};
    EXPECT_EQ(g3api_super_resolution(image.data(), out.data(), &low), G3_ERR_NO_MEMORY);
    EXPECT_EQ(out, Bytes(out.size(), 7));
}

}  // namespace
