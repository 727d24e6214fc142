/*
 * Checks the code between the grid images and the networks: building input planes, the sensor
 * adapters with their null and size checks, and the descriptor front end that packs 128 bits into
 * 16 bytes. The matching tests mostly use tables in which the output biases alone decide the
 * score, so it is known without a reference. The descriptor tests rebuild the network's input from
 * the patch and compare with the shared reference, or with describe() for the adapter. Plane
 * buffers and workspaces come from the called code and are given back by the tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "algorithm/image/g3_sys.h"
#include "algorithm/nets/IMLAdapters.h"
#include "algorithm/nets/dl_api.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/weights/ml_weight_tables.h"
#include "tests/unit/algorithm/dl_test_util.h"
#include "tests/unit/algorithm/ml_descriptor_util.h"
#include "tests/unit/algorithm/ml_reference.h"
#include "tests/unit/algorithm/ml_test_util.h"

namespace {

using V = std::vector<int32_t>;
using namespace mlref;

TEST(MlFrontEnds, PlaneSetsFollowTheirRules) {
    const int w = 3, h = 2;
    // The values sit on the edges of the rules: the first plane reaches 256 at 486, with 243
    // giving 128, and 65535 marks a cell without a pair while 65534 is still an ordinary large
    // value.
    const uint16_t D[] = {0, 243, 486, 487, 65534, 65535};
    const uint16_t S[] = {0, 15, 16, 100, 65535, 7};
    const uint8_t A[] = {0, 1, 1, 0, 1, 1};
    const uint8_t B[] = {0, 200, 255, 3, 9, 1};
    int32_t* five = MLmatch_predict_gen_checkblock(D, S, A, B, w, h);
    int32_t* three = MLmatch_predict_gen_checkblock(D, S, w, h);
    ASSERT_NE(five, nullptr);
    ASSERT_NE(three, nullptr);
    // The second plane is 256 for a pair and -256 for none. The third is S / 32 rounded to
    // nearest, so 15 gives 0, 16 gives 1, 100 gives 3 and 65535 gives 2048. A flag in A becomes 0
    // or 256, and B goes in unchanged.
    const V expected = {0, 128,  256, 256, 256, 0,   256, 256, 256, 256, 256, -256, 0, 0, 1,
                        3, 2048, 0,   0,   256, 256, 0,   256, 256, 0,   200, 255,  3, 9, 1};
    EXPECT_EQ(V(five, five + 30), expected);
    EXPECT_EQ(V(three, three + 18), V(expected.begin(), expected.begin() + 18));
    // The caller owns the returned buffers and frees them with KSFree.
    KSFree(five);
    KSFree(three);
    EXPECT_EQ(MLmatch_predict_gen_checkblock(D, S, A, B, 0, h), nullptr);
    EXPECT_EQ(MLmatch_predict_gen_checkblock(D, S, w, -1), nullptr);
}

// The grid images of an adapter call, every cell "no pair".
class MlAdapters : public ::testing::Test {
  protected:
    // Can be called repeatedly within a test, so it drops the previous images first.
    void make(int w, int h) {
        release();
        d_ = G3CAllocUShortImage(w, h);
        s_ = G3CAllocUShortImage(w, h);
        a_ = G3CAllocByteImage(w, h);
        b_ = G3CAllocByteImage(w, h);
        ASSERT_TRUE(d_ && s_ && a_ && b_);
        for (int i = 0; i < w * h; ++i) {
            // The first row pointer serves for the whole grid, so the rows must lie back to back.
            d_[0][i] = 65535;
        }
    }
    void release() {
        G3FreeImage(d_);
        G3FreeImage(s_);
        G3FreeImage(a_);
        G3FreeImage(b_);
        // Cleared so that a later make() or TearDown() does not free the same images twice.
        d_ = s_ = nullptr;
        a_ = b_ = nullptr;
    }
    void TearDown() override { release(); }
    uint16_t** d_ = nullptr;
    uint16_t** s_ = nullptr;
    unsigned char** a_ = nullptr;
    unsigned char** b_ = nullptr;
};

// Each adapter hands its network exactly the network's table, so a table of
// that size whose last biases are the outputs gives their difference; without
// a map it reads, without its table or on another grid it gives 0.
TEST_F(MlAdapters, RunTheirSensorsNetworks) {
    using Adapter = int (*)(void* const*, int, int, const void*);
    // mapsRead is how many of the four maps the network needs; with 2, null for the last two is
    // accepted.
    const struct {
        const char* name;
        Adapter adapter;
        int w, h;
        size_t values;
        int mapsRead;
    } cases[] = {
        {"VA616", IMLmatch_predict_VA616_45x8, 45, 8, 6942, 4},
        {"ZU617", IMLmatch_predict_ZU617_42x9, 42, 9, 6430, 4},
        {"ET523", IMLmatch_predict_ET523_55x10, 55, 10, 7894, 2},
        {"ET525 17x17", IMLmatch_predict_ET525_17x17_dist486, 17, 17, 5334, 2},
        {"ET525", IMLmatch_predict_ET525_dist486, 50, 13, 10454, 2},
        {"ET521", IMLmatch_predict_ET521_19x19, 19, 19, 5334, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.w, c.h);
        const V table = outputsOnly(c.values, {-4, 9});
        void* const all[4] = {d_, s_, a_, b_};
        // The result is the second output minus the first: 9 - (-4) = 13.
        EXPECT_EQ(c.adapter(all, c.w, c.h, table.data()), 13);
        void* const two[4] = {d_, s_, nullptr, nullptr};
        EXPECT_EQ(c.adapter(two, c.w, c.h, table.data()), c.mapsRead == 2 ? 13 : 0);
        void* const noSecond[4] = {d_, nullptr, a_, b_};
        EXPECT_EQ(c.adapter(noSecond, c.w, c.h, table.data()), 0);
        EXPECT_EQ(c.adapter(all, c.w, c.h, nullptr), 0);
        EXPECT_EQ(c.adapter(nullptr, c.w, c.h, table.data()), 0);
        make(c.w + 2, c.h);
        void* const wider[4] = {d_, s_, a_, b_};
        EXPECT_EQ(c.adapter(wider, c.w + 2, c.h, table.data()), 0);
    }
}

TEST_F(MlAdapters, FrontEndsWithoutAdapters) {
    using Three = int (*)(const uint16_t*, const uint16_t*, int, int, dl_weights);
    const struct {
        const char* name;
        Three frontEnd;
        int w, h;
        size_t values;
    } cases[] = {
        {"DU528 50x10", MLmatch_predict_DU528_50x10, 50, 10, 7382},
        {"ET522 18p", MLmatch_predict_ET522_18p, 18, 18, 5334},
        {"ET522 14p", MLmatch_predict_ET522_14p, 14, 14, 26578},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.w, c.h);
        EXPECT_EQ(c.frontEnd(d_[0], s_[0], c.w, c.h, viewOf(outputsOnly(c.values, {5, 1}))), -4);
        EXPECT_EQ(c.frontEnd(d_[0], s_[0], c.w, c.h, viewOf(V(c.values - 1, 0))), 0);
    }
    make(48, 11);
    EXPECT_EQ(MLmatch_predict_ET523_48x11_ch5(d_[0], s_[0], a_[0], b_[0], 48, 11,
                                              viewOf(outputsOnly(7454, {0, 6}))),
              6);
    // The table that nothing refers to fits the three-plane DU528 member and is neutral.
    make(50, 10);
    EXPECT_EQ(MLmatch_predict_DU528_50x10(
                  d_[0], s_[0], 50, 10,
                  dl_weights{VGG_WEIGHT_DU528_PREDICT, VGG_WEIGHT_DU528_PREDICT_values}),
              0);
}

using Patch = std::vector<unsigned char>;

// The patch and its four-neighbour Laplacian (zero outside), as the network sees them.
Tensor patchPlanes(const Patch& patch) {
    // Channel 0 is the patch and channel 1, from value 324 = 18 * 18 on, the Laplacian. The zeros
    // outside make the border respond: in a flat patch of 100 a corner gets 100 + 100 - 400 = -200
    // and an inner pixel 0.
    Tensor t{2, 18, 18, std::vector<int64_t>(2 * 18 * 18)};
    auto p = [&](int x, int y) -> int64_t {
        return x < 0 || y < 0 || x >= 18 || y >= 18 ? 0 : patch[y * 18 + x];
    };
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 18; ++x) {
            t.v[y * 18 + x] = p(x, y);
            t.v[324 + y * 18 + x] =
                p(x - 1, y) + p(x + 1, y) + p(x, y - 1) + p(x, y + 1) - 4 * p(x, y);
        }
    }
    return t;
}

Patch randomPatch(unsigned seed) {
    const V v = randomValues(18 * 18, 0, 255, seed);
    return Patch(v.begin(), v.end());
}

// Runs the front end with a workspace of its own, so that the result does not depend on earlier
// calls. The last parameter is the starting content of the output and is zero by default, because
// old bits would stay set. EXPECT is used since ASSERT cannot return from a function that has a
// result.
std::vector<unsigned char> describe(
    const Patch& patch, const V& table,
    std::vector<unsigned char> out = std::vector<unsigned char>(16)) {
    void* workspace = MLdescriptor_init();
    EXPECT_NE(workspace, nullptr);
    EXPECT_EQ(MLdescriptor_36(patch.data(), 18, viewOf(table), out.data(), workspace), 0);
    MLdescriptor_uninit(workspace);
    return out;
}

TEST(MlFrontEnds, DescriptorFrontEndPacksTheBitsOfThePatchAndItsLaplacian) {
    const Patch patch = randomPatch(7);
    const V table = descriptorTable(33564, 8);
    const Bits bits = referenceDescriptor(patchPlanes(patch), table, false);
    std::vector<unsigned char> expected(16, 0);
    for (int i = 0; i < kDescriptorBits; ++i) {
        // Bit i goes to byte i / 8, lowest bit first: bit 10 sets the value 4 in byte 1.
        expected[i >> 3] = static_cast<unsigned char>(expected[i >> 3] | bits[i] << (i & 7));
    }
    EXPECT_EQ(describe(patch, table), expected);
    // Bits are OR-ed into what the output holds.
    std::vector<unsigned char> preset(16, 0x81);
    std::vector<unsigned char> ored = expected;
    for (auto& b : ored) {
        b |= 0x81;
    }
    EXPECT_EQ(describe(patch, table, preset), ored);
    void* workspace = MLdescriptor_init();
    std::vector<unsigned char> untouched(16, 0x5A);
    EXPECT_EQ(MLdescriptor_36(patch.data(), 16, viewOf(table), untouched.data(), workspace),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(untouched, std::vector<unsigned char>(16, 0x5A));
    MLdescriptor_uninit(workspace);
}

// Counts differing bits, 0 to 128 for two 16-byte descriptors. The second vector must be at least
// as long as the first.
int bitHamming(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    int d = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        d += __builtin_popcount(a[i] ^ b[i]);
    }
    return d;
}

// A cosine wave that runs in the direction of angle, with crests period pixels apart. Its values
// stay between 28 and 228, so the cast to a byte never wraps.
Patch ridges(double angle, double period, double phase) {
    Patch p(18 * 18);
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 18; ++x) {
            const double t = (x * std::cos(angle) + y * std::sin(angle)) * 2 * M_PI / period;
            p[y * 18 + x] =
                static_cast<unsigned char>(std::lround(128 + 100 * std::cos(t + phase)));
        }
    }
    return p;
}

// The hand-built table: a patch keeps its descriptor under slight noise and
// differs from patches of other ridges.
TEST(MlFrontEnds, DescriptorHandBuiltTableSeparatesPatches) {
    const V table = tableValues(VGG_WEIGHT_DU528_PREDICT_DESCRIPTOR,
                                VGG_WEIGHT_DU528_PREDICT_DESCRIPTOR_values);
    const Patch base = ridges(0.3, 8, 0);
    const auto d = describe(base, table);
    Patch noisy = base;
    const V noise = randomValues(noisy.size(), -3, 3, 9);
    for (size_t i = 0; i < noisy.size(); ++i) {
        // The sum is an int, so values below 0 or above 255 are clamped before they are narrowed.
        noisy[i] = static_cast<unsigned char>(std::clamp(noisy[i] + noise[i], 0, 255));
    }
    EXPECT_LT(bitHamming(d, describe(noisy, table)), 12);
    // The first differs in angle, the second in phase and the third in angle, period and phase.
    for (const Patch& other : {ridges(1.5, 8, 0), ridges(0.3, 8, 2.5), ridges(2.4, 11, 1)}) {
        EXPECT_GT(bitHamming(d, describe(other, table)), 40);
    }
}

TEST(MlFrontEnds, DescriptorAdapterServesTheBuiltInTableWhenGivenNone) {
    const Patch patch = ridges(0.9, 9, 0.5);
    const V table = tableValues(VGG_WEIGHT_DU528_PREDICT_DESCRIPTOR,
                                VGG_WEIGHT_DU528_PREDICT_DESCRIPTOR_values);
    void* workspace = MLdescriptor_init();
    ASSERT_NE(workspace, nullptr);
    std::vector<unsigned char> out(16, 0);
    IMLDescriptor_ZU617_18x18(patch.data(), 18, nullptr, out.data(), workspace);
    // describe() opens a second workspace while this one is still held, so the two must be
    // independent.
    EXPECT_EQ(out, describe(patch, table));
    const V other = descriptorTable(33564, 10);
    std::vector<unsigned char> given(16, 0);
    // Reuses the workspace with another table; anything left over from the first run would show as
    // a difference from the fresh workspace in describe().
    IMLDescriptor_ZU617_18x18(patch.data(), 18, other.data(), given.data(), workspace);
    EXPECT_EQ(given, describe(patch, other));
    std::vector<unsigned char> untouched(16, 0x33);
    // A null workspace or patch is seen only in the output, which must keep its 0x33 bytes.
    IMLDescriptor_ZU617_18x18(patch.data(), 18, nullptr, untouched.data(), nullptr);
    IMLDescriptor_ZU617_18x18(nullptr, 18, nullptr, untouched.data(), workspace);
    EXPECT_EQ(untouched, std::vector<unsigned char>(16, 0x33));
    MLdescriptor_uninit(workspace);
}

}  // namespace
