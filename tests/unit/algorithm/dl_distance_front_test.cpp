/*
 * Checks how the match predictors turn the distance and byte maps they are given into the input
 * planes of their networks. members() puts the networks behind one call signature, together with
 * their steps, input shape and distance limit, and most tests loop over that list. planeValue()
 * fills the maps with one value, runs a member on a probe table that passes a single plane
 * through, and returns what that plane held. The expected numbers thus describe the coding of a
 * map cell and depend on no trained weights.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "algorithm/nets/dl_api_ext.h"
#include "algorithm/nets/ml_match_predictors.h"
#include "tests/unit/algorithm/dl_probe_util.h"
#include "tests/unit/algorithm/dl_test_util.h"

namespace {

using V = std::vector<int32_t>;
using DistanceMaps = std::vector<uint16_t>;

constexpr int32_t kShift = 300;  // keeps a validity of -256 above 0
// As a distance this value is not clamped like other large ones: it codes as 0 in the first plane
// and turns the second from 256 to -256.
constexpr uint16_t kNoPair = 65535;

using DistanceFrontEnd =
    std::function<int(const uint16_t*, const uint16_t*, const uint8_t*, int, int, dl_weights)>;

struct DistanceMember {
    const char* name;
    const ml_step* steps;
    size_t count;
    ml_shape input;
    // Distance that codes as the full 256; larger ones stay there. It picks the expected column in
    // DistanceCodings.
    int limit;
    DistanceFrontEnd run;
};

// Gives a front end that takes no byte map the common signature by accepting that argument and
// dropping it.
DistanceFrontEnd threeMaps(int (*f)(const uint16_t*, const uint16_t*, int, int, dl_weights)) {
    return [f](const uint16_t* d, const uint16_t* s, const uint8_t*, int w, int h, dl_weights t) {
        return f(d, s, w, h, t);
    };
}

// Both ends of the list are fixed: PlanesStartAtTheFirstCell takes front() as the 36 x 36 network
// it calls by name, and SecondMapAndByteMap takes back() as the one with a fourth plane.
const std::vector<DistanceMember>& members() {
    static const std::vector<DistanceMember> all = {
        {"ZE713 36", kVggSmall.steps, 10, {3, 36, 36}, 486, threeMaps(MLmatch_predict_ZE713_36p)},
        {"ZE713 46", kVggSmall.steps, 10, {3, 46, 46}, 486, threeMaps(MLmatch_predict_ZE713_46p)},
        {"ZE713 51",
         kVggSmall.steps,
         10,
         {3, 51, 51},
         128,
         threeMaps(MLmatch_predict_ZE713_51p_dist128)},
        {"RA516",
         kPredictRA516EmbeddedSteps,
         std::size(kPredictRA516EmbeddedSteps),
         {3, 20, 16},
         486,
         threeMaps(MLmatch_predict_RA516_Embedded)},
        {"G6 Nm",
         kPredictG6_31p_dist128.chain.steps,
         10,
         {3, 31, 31},
         128,
         threeMaps(MLmatch_predict_G6_31p_dist128_Nm)},
        {"G6 N",
         kPredictG6_31p.chain.steps,
         10,
         {3, 31, 31},
         128,
         threeMaps(MLmatch_predict_G6_31p_dist128_N)},
        {"VA616", kVggSmall.steps, 10, {3, 45, 8}, 486, threeMaps(MLmatch_predict_VA616_45x8)},
        {"VA616 ch4",
         kVggSmall.steps,
         10,
         {4, 45, 8},
         486,
         [](const uint16_t* d, const uint16_t* s, const uint8_t* b, int w, int h, dl_weights t) {
             return MLmatch_predict_VA616_45x8_ch4(d, s, b, w, h, t);
         }},
    };
    return all;
}

// The score of uniform maps through a table that passes plane `plane` on.
int planeValue(const DistanceMember& m, int plane, uint16_t d, uint16_t s, uint8_t byte) {
    // The shift is added through the table and taken off again at the return, so a plane value of
    // -256 leaves the network as 44.
    const V table = probeTable(m.steps, m.count, m.input, Probe{plane, kShift, 1, {}});
    const size_t cells = static_cast<size_t>(m.input.width * m.input.height);
    const DistanceMaps D(cells, d), S(cells, s);
    const std::vector<uint8_t> B(cells, byte);
    return m.run(D.data(), S.data(), B.data(), m.input.width, m.input.height, viewOf(table)) -
           kShift;
}

TEST(DlDistanceFront, DistanceCodings) {
    // The first plane is d * 256 / limit, rounded to nearest: with 486, 128 gives 67.4 and so 67,
    // while 129 gives 67.95 and so 68. With 128, 64 gives exactly 128.
    const struct {
        uint16_t d;
        int at486, at128;
    } cases[] = {{486, 256, 256}, {485, 255, 256}, {487, 256, 256}, {128, 67, 256},
                 {129, 68, 256},  {64, 34, 128},   {0, 0, 0},       {kNoPair, 0, 0}};
    for (const DistanceMember& m : members()) {
        SCOPED_TRACE(m.name);
        for (const auto& c : cases) {
            EXPECT_EQ(planeValue(m, 0, c.d, 0, 0), m.limit == 486 ? c.at486 : c.at128) << c.d;
            EXPECT_EQ(planeValue(m, 1, c.d, 0, 0), c.d == kNoPair ? -256 : 256) << c.d;
        }
    }
}

TEST(DlDistanceFront, SecondMapAndByteMap) {
    for (const DistanceMember& m : members()) {
        SCOPED_TRACE(m.name);
        // The second map is divided by 32 and rounded: 15 gives 0, 16 gives 1. Here 65535 is an
        // ordinary value, giving 2048.
        EXPECT_EQ(planeValue(m, 2, 7, 15, 0), 0);
        EXPECT_EQ(planeValue(m, 2, 7, 16, 0), 1);
        EXPECT_EQ(planeValue(m, 2, 7, 65535, 0), 2048);
    }
    // Bytes are scaled by 256, so 3 becomes 768.
    EXPECT_EQ(planeValue(members().back(), 3, 7, 16, 3), 768);
}

// Only the networks' own sizes are taken: a one-value smaller map is not read.
TEST(DlDistanceFront, OtherSizesScoreNeutral) {
    for (const DistanceMember& m : members()) {
        SCOPED_TRACE(m.name);
        const V table = probeTable(m.steps, m.count, m.input, Probe{1, kShift, 1, {}});
        const int w = m.input.width, h = m.input.height;
        const DistanceMaps D(static_cast<size_t>(w * h), 3), S(D);
        const std::vector<uint8_t> B(D.size(), 1);
        EXPECT_EQ(m.run(D.data(), S.data(), B.data(), w, h, viewOf(table)), kShift + 256);
        // A run that reached the network would score 556 as above, so 0 shows that the size was
        // turned down.
        EXPECT_EQ(m.run(D.data(), S.data(), B.data(), w - 1, h, viewOf(table)), 0);
        EXPECT_EQ(m.run(D.data(), S.data(), B.data(), w, h - 1, viewOf(table)), 0);
        EXPECT_EQ(
            m.run(D.data(), S.data(), B.data(), w, h, dl_weights{table.data(), table.size() - 1}),
            0);
    }
}

// The first position of each plane is the first cell of the maps.
TEST(DlDistanceFront, PlanesStartAtTheFirstCell) {
    const DistanceMember& m = members().front();
    const V table = probeTable(m.steps, m.count, m.input, Probe{0, kShift, 1, {}});
    DistanceMaps D(36 * 36, 0), S(D);
    D[0] = 486;
    EXPECT_EQ(MLmatch_predict_ZE713_36p(D.data(), S.data(), 36, 36, viewOf(table)), kShift + 256);
    D[0] = 0;
    D[4] = 486;  // beyond the 4 x 4 corner the poolings gather
    EXPECT_EQ(MLmatch_predict_ZE713_36p(D.data(), S.data(), 36, 36, viewOf(table)), kShift);
}

}  // namespace
