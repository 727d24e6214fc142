#include <gtest/gtest.h>

#include <vector>

#include "algorithm/api/g3_sensor_config.h"
#include "algorithm/api/g3_template.h"
#include "algorithm/api/g3api_exchange.h"
#include "algorithm/api/g3api_extract.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/platform/g3_result.h"

// The extractor is the link stand-in of this test program: a point for every
// pixel of at least 128.

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kWidth = 20;
constexpr int kHeight = 10;

Bytes imageWith(const std::vector<int>& bright) {
    Bytes image(kWidth * kHeight, 30);
    for (int at : bright) {
        image[static_cast<size_t>(at)] = 200;
    }
    return image;
}

class AlgoExtractEntry : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_opt_ = g_opt;
        g_opt = g3_alloc_option();
        g3api_set_opt(19, g_opt);
    }
    void TearDown() override {
        g3_free_option(g_opt);
        g_opt = saved_opt_;
    }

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
    Bytes image = imageWith({21, 45, 130});
    _extract_info e = record(image, G3_VERIFY_TEMPLATE_CAPACITY);
    ASSERT_EQ(g3api_extract_feature(&e), G3_OK);
    EXPECT_EQ(pointsIn(e), 3);
    const int length = e.template_length;

    e = record(image, length);
    ASSERT_EQ(g3api_extract_feature(&e), G3_OK);
    EXPECT_EQ(e.template_length, length);
    e = record(image, length - 1);
    e.template_length = 99;
    EXPECT_EQ(g3api_extract_feature(&e), G3_ERR_OUTPUT);
    EXPECT_EQ(e.template_length, 0);
    EXPECT_EQ(out_[0], 0xEE);
}

TEST_F(AlgoExtractEntry, NullBuffersAndFailedExtractionAreRefused) {
    Bytes image = imageWith({5});
    _extract_info e = record(image, G3_VERIFY_TEMPLATE_CAPACITY);
    e.template_out = nullptr;
    EXPECT_EQ(g3api_extract_feature(&e), G3_ERR_NULL);
    EXPECT_EQ(g3api_extract_feature(nullptr), G3_ERR_NULL);
    Bytes dark = imageWith({});
    e = record(dark, G3_VERIFY_TEMPLATE_CAPACITY);
    EXPECT_EQ(g3api_extract_feature(&e), G3_ERR_EXTRACT);
    g3_option* option = g_opt;
    g_opt = nullptr;
    e = record(image, G3_VERIFY_TEMPLATE_CAPACITY);
    EXPECT_EQ(g3api_extract_feature(&e), G3_ERR_NULL);
    g_opt = option;
}

TEST_F(AlgoExtractEntry, TheStackKeepsTheBrightestPixelsAndRestartsWithoutFeatures) {
    Bytes first = imageWith({3, 50});
    Bytes stacked_out(kWidth * kHeight, 0);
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

    Bytes second = imageWith({50, 77, 199});
    e.image = second.data();
    e.stack_continue = 1;
    ASSERT_EQ(g3api_extract_feature(&e), G3_OK);
    EXPECT_EQ(stacked_out, imageWith({3, 50, 77, 199}));
    ASSERT_NE(g_max_img_feat, nullptr);
    EXPECT_EQ(g_max_img_feat->point_count, 4);
    EXPECT_GT(e.stack_template_length, 0);
    EXPECT_EQ(pointsIn(e), 3);  // the touch's own template

    // A touch of another size starts the stack again instead of overrunning it.
    Bytes wide(2 * kWidth * kHeight, 200);
    e.image = wide.data();
    e.width = 2 * kWidth;
    Bytes wide_out(wide.size(), 0);
    e.stack_image_out = wide_out.data();
    ASSERT_EQ(g3api_extract_feature(&e), G3_OK);
    EXPECT_EQ(wide_out, wide);
    EXPECT_EQ(g_max_img_feat, nullptr);
}

}  // namespace
