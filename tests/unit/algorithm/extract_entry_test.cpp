/*
 * Runs the extraction entry point on synthetic touches and checks the template it writes, its
 * error codes and the running stack of touches. Each test fills a record whose output pointer
 * leads into a buffer held by the fixture, calls the entry point, then unpacks that same buffer to
 * count the points. Extraction and unpacking both depend on the global g_opt, so the fixture
 * installs a fresh option per test and puts the earlier one back. The stack outlives a single
 * call, so the order of calls in the last test matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "algorithm/api/g3_sensor_config.h"
#include "algorithm/api/g3_template.h"
#include "algorithm/api/g3api_exchange.h"
#include "algorithm/api/g3api_extract.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/platform/g3_result.h"
#include "emulator/synthetic/Touch.h"
#include "unit/algorithm/session_test_util.h"

namespace {

using session_util::Bytes;
using session_util::kHeight;
using session_util::kWidth;
using session_util::touchOf;

Bytes flat(unsigned char grey, size_t size) {
    return Bytes(size, grey);
}

class AlgoExtractEntry : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_opt_ = g_opt;
        g_opt = g3_alloc_option();
        g3api_set_opt(19, g_opt);
    }
    void TearDown() override {
        // Frees whatever g_opt points to at this moment, so a test that changes g_opt must put the
        // fixture's option back before it ends.
        g3_free_option(g_opt);
        g_opt = saved_opt_;
    }

    // Refills out_ with 0xEE and points a fresh record at it. Another call discards the earlier
    // template and may move the buffer, so read results out first. The record holds only a pointer
    // to image, which must outlive it.
    _extract_info record(Bytes& image, int capacity) {
        out_.assign(static_cast<size_t>(capacity) + 16, 0xEE);
        _extract_info e{};
        e.image = image.data();
        e.template_out = out_.data();
        e.width = kWidth;
        e.height = kHeight;
        e.template_capacity = capacity;
        return e;
    }

    // The points of the verify template in out_.
    int pointsIn(const _extract_info& e) {
        g3_features* set = nullptr;
        if (g3_unpack_verify_template(&set, out_.data(), e.template_length, g_opt) != G3_OK) {
            // -1 keeps a template that does not unpack apart from a valid one with 0 points.
            return -1;
        }
        const int count = set->point_count;
        g3_free_features(set);
        return count;
    }

    g3_option* saved_opt_ = nullptr;
    Bytes out_;
};

TEST_F(AlgoExtractEntry, AnImageBecomesAVerifyTemplateThatFitsItsCapacityExactly) {
    Bytes image = touchOf(1, 1);
    _extract_info e = record(image, G3_VERIFY_TEMPLATE_CAPACITY);
    ASSERT_EQ(g3api_extract_feature(&e), G3_OK);
    EXPECT_GT(pointsIn(e), 0);
    const int length = e.template_length;

    e = record(image, length);
    ASSERT_EQ(g3api_extract_feature(&e), G3_OK);
    EXPECT_EQ(e.template_length, length);
    e = record(image, length - 1);
    // 99 plays a stale length: the refused call must reset it to 0, and the first output byte must
    // still hold the filler.
    e.template_length = 99;
    EXPECT_EQ(g3api_extract_feature(&e), G3_ERR_OUTPUT);
    EXPECT_EQ(e.template_length, 0);
    EXPECT_EQ(out_[0], 0xEE);
}

TEST_F(AlgoExtractEntry, NullBuffersAndFailedExtractionAreRefused) {
    Bytes image = touchOf(1, 2);
    _extract_info e = record(image, G3_VERIFY_TEMPLATE_CAPACITY);
    e.template_out = nullptr;
    EXPECT_EQ(g3api_extract_feature(&e), G3_ERR_NULL);
    EXPECT_EQ(g3api_extract_feature(nullptr), G3_ERR_NULL);
    // A uniform image of the right size gets past the null checks and fails in the extraction
    // itself, hence the different code.
    Bytes dark = flat(30, image.size());
    e = record(dark, G3_VERIFY_TEMPLATE_CAPACITY);
    EXPECT_EQ(g3api_extract_feature(&e), G3_ERR_EXTRACT);
    g3_option* option = g_opt;
    g_opt = nullptr;
    e = record(image, G3_VERIFY_TEMPLATE_CAPACITY);
    EXPECT_EQ(g3api_extract_feature(&e), G3_ERR_NULL);
    g_opt = option;
}

TEST_F(AlgoExtractEntry, TheStackKeepsTheBrightestPixelsAndRestartsWithoutFeatures) {
    Bytes first = touchOf(1, 3);
    Bytes stacked_out(first.size(), 0);
    Bytes stack_template(G3_VERIFY_TEMPLATE_CAPACITY, 0);
    _extract_info e = record(first, G3_VERIFY_TEMPLATE_CAPACITY);
    e.stack_enable = 1;
    e.stack_image_out = stacked_out.data();
    e.stack_template_enable = 1;
    e.stack_template_out = stack_template.data();
    ASSERT_EQ(g3api_extract_feature(&e), G3_OK);
    EXPECT_EQ(stacked_out, first);
    EXPECT_EQ(g_max_img_feat, nullptr);  // a restart leaves nothing to match
    EXPECT_EQ(e.stack_template_length, 0);

    Bytes second = touchOf(1, 4);
    Bytes brightest(first.size());
    std::transform(first.begin(), first.end(), second.begin(), brightest.begin(),
                   [](unsigned char a, unsigned char b) { return std::max(a, b); });
    // Counts the second touch's points with stacking off, as the yardstick for the stacked call.
    // It goes through out_ as well, so it has to finish before e is set up again.
    const int alone = [&] {
        _extract_info single = record(second, G3_VERIFY_TEMPLATE_CAPACITY);
        return g3api_extract_feature(&single) == G3_OK ? pointsIn(single) : -1;
    }();
    e = record(second, G3_VERIFY_TEMPLATE_CAPACITY);
    e.stack_enable = 1;
    e.stack_continue = 1;
    e.stack_image_out = stacked_out.data();
    e.stack_template_enable = 1;
    e.stack_template_out = stack_template.data();
    ASSERT_EQ(g3api_extract_feature(&e), G3_OK);
    EXPECT_EQ(stacked_out, brightest);
    ASSERT_NE(g_max_img_feat, nullptr);
    EXPECT_GT(e.stack_template_length, 0);
    EXPECT_EQ(pointsIn(e), alone);  // the touch's own template

    // A touch of another size starts the stack again instead of overrunning it.
    const fpsynth::GreyImage wideTouch =
        fpsynth::takeTouch(synthtest::sharedFinger(2), 1, *fpsynth::sensorGeometry(29), {})->image;
    Bytes wide(wideTouch.pixels.begin(), wideTouch.pixels.end());
    // stack_continue is still 1 from the call before, so the restart comes from the changed size
    // alone. The stacked image needs a new buffer because its size changes too.
    e.image = wide.data();
    e.width = wideTouch.width;
    e.height = wideTouch.height;
    Bytes wide_out(wide.size(), 0);
    e.stack_image_out = wide_out.data();
    ASSERT_EQ(g3api_extract_feature(&e), G3_OK);
    EXPECT_EQ(wide_out, wide);
    EXPECT_EQ(g_max_img_feat, nullptr);
}

}  // namespace
