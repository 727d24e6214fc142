#ifndef TESTS_UNIT_ALGORITHM_SESSION_TEST_UTIL_H
#define TESTS_UNIT_ALGORITHM_SESSION_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "algorithm/api/RoroAlgorithmAPI.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/platform/g3_result.h"
#include "emulator/synthetic/Touch.h"
#include "unit/synthetic/synthetic_test_util.h"

// Touches of synthetic fingers on the host-matching sensor, and the algorithm
// driven through its entry points as the module API drives it.
namespace session_util {

using Bytes = std::vector<unsigned char>;

constexpr int kSensorType = 19;
const fpsynth::SensorGeometry kSensor = *fpsynth::sensorGeometry(kSensorType);
const int kWidth = kSensor.width;
const int kHeight = kSensor.height;
constexpr int kTouchesPerTemplate = 16;

// A fully covered touch.
inline Bytes touchOf(uint64_t finger, uint64_t touch) {
    fpsynth::TouchOptions options;
    options.wholeCoverageShare = 1.0;
    const fpsynth::GreyImage image =
        fpsynth::takeTouch(synthtest::sharedFinger(finger), touch, kSensor, options)->image;
    return Bytes(image.pixels.begin(), image.pixels.end());
}

// The touch with only its first `columns` columns left, the rest its mean grey.
inline Bytes stripOf(const Bytes& touch, int columns) {
    unsigned sum = 0;
    for (unsigned char pixel : touch) {
        sum += pixel;
    }
    Bytes strip(touch.size(), static_cast<unsigned char>(sum / touch.size()));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < columns; ++x) {
            strip[static_cast<size_t>(y) * kWidth + x] = touch[static_cast<size_t>(y) * kWidth + x];
        }
    }
    return strip;
}

inline int enrolStep(void* context, Bytes& image, int* percentage) {
    int unused[4] = {};
    int coverage = 0;
    return enroll_ex(image.data(), kWidth, kHeight, context, percentage, 0, 0, &unused[0],
                     &unused[1], &unused[2], &unused[3], &coverage);
}

// A verify template of a touch, empty when extraction fails.
inline Bytes verifyTemplateOf(Bytes image) {
    Bytes out(G3_VERIFY_TEMPLATE_CAPACITY);
    _extract_info e{};
    e.image = image.data();
    e.template_out = out.data();
    e.width = e.width_copy = kWidth;
    e.height = e.height_copy = kHeight;
    e.template_capacity = G3_VERIFY_TEMPLATE_CAPACITY;
    if (extract_feature(&e) != G3_OK) {
        return {};
    }
    out.resize(static_cast<size_t>(e.template_length));
    return out;
}

// The outputs preset as the module API presets them.
struct Verification {
    Bytes probe;
    Bytes updated = Bytes(G3_ENROLL_TEMPLATE_MAX);
    _verify_info_ info{};

    explicit Verification(Bytes verify_template) : probe(std::move(verify_template)) {
        info.verify_template = probe.empty() ? nullptr : probe.data();
        info.verify_template_length = static_cast<int32_t>(probe.size());
        info.updated_template_out = updated.data();
        info.matched_index = -1;
        info.finger_index = -1;
        info.learning_allowed = 1;
        info.queue_index = -1;
    }
};

// The algorithm started for the sensor before each test and stopped after it,
// with the process-wide order and load count as a fresh process has them.
class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsigned char decision[64] = {};
        ASSERT_EQ(algorithm_initialization_by_sensor(decision, 64, kSensorType, 0), G3_OK);
    }

    void TearDown() override {
        if (context_ != nullptr) {
            enroll_uninit(context_);
        }
        if (g_g3_algo_api_state == G3_API_VERIFYING) {
            verify_uninit();
        }
        clear_enroll_db();
        unsigned char decision[64];
        algorithm_uninitialization(decision, 64);
        g_g3_enroll_db.loaded_count = 0;
        for (int i = 0; i < G3_MAX_LOADED_TEMPLATES; ++i) {
            g_match_index_array[i] = i;
        }
    }

    void* openEnrolment(int count = kTouchesPerTemplate, int policy = 1) {
        context_ = enroll_init();
        EXPECT_NE(context_, nullptr);
        EXPECT_EQ(set_enroll_context(context_, 1215, count), G3_OK);
        EXPECT_EQ(set_enroll_context(context_, 1229, policy), G3_OK);
        return context_;
    }

    void closeEnrolment() {
        EXPECT_EQ(enroll_uninit(context_), G3_OK);
        context_ = nullptr;
    }

    // The template of touches first, first + 1, ... of a finger, copied out of
    // the session before it ends.
    Bytes enrolFinger(uint64_t finger, uint64_t first = 0) {
        void* context = openEnrolment();
        int result = G3_ENROLL_MORE;
        for (uint64_t t = first; result != G3_ENROLL_COMPLETE && t < first + 40; ++t) {
            Bytes touch = touchOf(finger, t);
            int percentage = 0;
            result = enrolStep(context, touch, &percentage);
        }
        EXPECT_EQ(result, G3_ENROLL_COMPLETE);
        int length = 0;
        const unsigned char* packed = get_enroll_template(context, &length);
        Bytes copy = packed != nullptr ? Bytes(packed, packed + length) : Bytes{};
        closeEnrolment();
        return copy;
    }

    int load(std::vector<Bytes*> templates) {
        std::vector<unsigned char*> pointers;
        std::vector<int32_t> sizes;
        for (Bytes* t : templates) {
            pointers.push_back(t != nullptr ? t->data() : nullptr);
            sizes.push_back(t != nullptr ? static_cast<int32_t>(t->size()) : 0);
        }
        _verify_init_ record{pointers.data(), sizes.data(), static_cast<int32_t>(templates.size())};
        return verify_init(&record);
    }

    void* context_ = nullptr;
};

}  // namespace session_util

#endif
