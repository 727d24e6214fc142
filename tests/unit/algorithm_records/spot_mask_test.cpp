/*
 * Checks a mask that builds up where edges stay put from one capture to the next, and its use for
 * revoking feature points. SpotMaskTest goes through the public calls: start a sensor, set the
 * geometry options, initialise, feed captures, release. HandState skips the sensor and fills a
 * state by hand, so that blending, sizing and the stored record can be tested with exact numbers.
 * RecordFixture packs such a state before each of its tests, which unpack it whole or damaged. The
 * public calls share g_opt and g_spd_info, so both must be released before the next test starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "algorithm/api/RoroAlgorithmAPI.h"
#include "algorithm/api/g3api_spd.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/features/g3_features.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/sensor_started_util.h"

namespace {

using Bytes = std::vector<unsigned char>;

class SpotMaskTest : public SensorStartedTest {
  protected:
    // One pixel of the capture in the processed frame: scale 1:1, no border.
    void startPlain() {
        start(19);
        // g_opt is written between start and g3api_init_spd, since the init works out the geometry
        // from it. 1024 means 1:1 because sizes are scaled as (n x scale + 512) >> 10, which
        // leaves 40 at 40.
        g_opt->scale = 1024;
        g_opt->boundary_net = 0;
    }

    void TearDown() override {
        // The state is released before the sensor. A test that has already released both comes
        // through here again, so a second release has to do no harm.
        g3api_uninit_spd();
        stop();
    }
};

// Squares of 8 pixels in two greys: the same edges in every capture.
Bytes checkerboard(int width, int height) {
    Bytes image(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image[static_cast<size_t>(y) * width + x] = ((x / 8 + y / 8) % 2) != 0 ? 200 : 60;
        }
    }
    return image;
}

int maxCounter(const spd_mask_info* s) {
    return *std::max_element(s->counters, s->counters + s->mask_width * s->mask_height);
}

int countOf(const unsigned char* bytes, size_t n, int value) {
    return static_cast<int>(std::count(bytes, bytes + n, static_cast<unsigned char>(value)));
}

// The tens digit of boundary adds columns on each side and the units digit adds rows.
// record_length is a 6-byte head, one average byte for each pixel inside the border and half a
// byte for each mask pixel, rounded up: 19 x 17 = 323 counters take 162 bytes.
struct GeometryCase {
    int type;
    int scale;
    int boundary;
    int raw_width, raw_height;
    int mask_width, mask_height, border_columns, border_rows;
    int record_length;
};

TEST_F(SpotMaskTest, GeometryAndRecordLengthOfTheSensors) {
    const GeometryCase cases[] = {
        // 1792 x 57 = 102144, +512 >> 10 = 100; 1792 x 46 + 512 >> 10 = 81.
        {19, 1792, 0, 57, 46, 100, 81, 0, 0, 6 + 8100 + 4050},
        // 1860 x 120 -> 218; rows 25 + 2 x 3 -> 56; border 1860 x 3 -> 5 rows.
        {29, 1860, 3, 120, 25, 218, 56, 0, 5, 6 + 218 * 46 + 218 * 56 / 2},
        // Tens digit: columns on each side; an odd mask (19 x 17) packs half a byte.
        {19, 1024, 10, 17, 17, 19, 17, 1, 0, 6 + 17 * 17 + 162},
    };
    for (const GeometryCase& c : cases) {
        start(c.type);
        g_opt->scale = c.scale;
        g_opt->boundary_net = c.boundary;
        ASSERT_EQ(g3api_init_spd(c.raw_width, c.raw_height), G3_OK);
        const spd_mask_info* s = g_spd_info;
        EXPECT_EQ(s->mask_width, c.mask_width);
        EXPECT_EQ(s->mask_height, c.mask_height);
        EXPECT_EQ(s->border_columns, c.border_columns);
        EXPECT_EQ(s->border_rows, c.border_rows);
        EXPECT_EQ(s->width, c.mask_width - 2 * c.border_columns);
        EXPECT_EQ(s->height, c.mask_height - 2 * c.border_rows);
        Bytes capture(static_cast<size_t>(c.raw_width) * c.raw_height, 90);
        int w = 0;
        int h = 0;
        ASSERT_NE(g3api_get_spd_mask(capture.data(), c.raw_width, c.raw_height, &w, &h), nullptr);
        EXPECT_EQ(w, c.mask_width);
        EXPECT_EQ(h, c.mask_height);
        int length = 0;
        EXPECT_EQ(pack_spd_mask_info(g_spd_info, nullptr, &length), SPD_OK);
        EXPECT_EQ(length, c.record_length) << c.type << " " << c.boundary;
        // Needed between cases: a second g3api_init_spd keeps the state that exists, so the next
        // geometry would not be applied.
        g3api_uninit_spd();
        stop();
    }
}

TEST_F(SpotMaskTest, FirstCaptureOnlyStartsTheAverage) {
    startPlain();
    ASSERT_EQ(g3api_init_spd(40, 32), G3_OK);
    const Bytes capture = checkerboard(40, 32);
    int w = 0;
    int h = 0;
    const unsigned char* mask = g3api_get_spd_mask(capture.data(), 40, 32, &w, &h);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(countOf(mask, 40 * 32, 0), 40 * 32);
    EXPECT_EQ(g_spd_info->frame_count, 1);
    EXPECT_NE(g_spd_info->average, nullptr);
    EXPECT_EQ(g_spd_info->new_frame, nullptr);
}

TEST_F(SpotMaskTest, StableEdgesSaturateAndEmptyCapturesDecay) {
    startPlain();
    ASSERT_EQ(g3api_init_spd(40, 32), G3_OK);
    const Bytes capture = checkerboard(40, 32);
    int w = 0;
    int h = 0;
    const unsigned char* mask = nullptr;
    for (int i = 0; i < 9; ++i) {
        mask = g3api_get_spd_mask(capture.data(), 40, 32, &w, &h);
        ASSERT_NE(mask, nullptr);
        EXPECT_LE(maxCounter(g_spd_info), SPD_MAX_COUNTER);
        EXPECT_LE(g_spd_info->frame_count, 5);
    }
    EXPECT_EQ(maxCounter(g_spd_info), SPD_MAX_COUNTER);
    const int marked = 40 * 32 - countOf(mask, 40 * 32, 0);
    ASSERT_GT(marked, 64);
    // A copy is needed, because `mask` points at a buffer the state keeps, and the loop below
    // reads it again through the same pointer after later calls.
    const Bytes marked_mask(mask, mask + 40 * 32);
    const int saturated = countOf(g_spd_info->counters, 40 * 32, SPD_MAX_COUNTER);

    const Bytes empty(40 * 32, 250);
    for (int i = 1; i <= 5; ++i) {
        ASSERT_NE(g3api_get_spd_mask(empty.data(), 40, 32, &w, &h), nullptr);
        // An empty capture lowers the counters by one, down to 0. Cells that were saturated are
        // found at SPD_MAX_COUNTER - i; once that value is 0 the lower cells have arrived there
        // too, and all 1280 match.
        EXPECT_EQ(countOf(g_spd_info->counters, 40 * 32, SPD_MAX_COUNTER - i),
                  i < SPD_MAX_COUNTER ? saturated : 40 * 32)
            << i;
        EXPECT_EQ(Bytes(mask, mask + 40 * 32), marked_mask) << "an empty capture keeps the mask";
    }
}

// A state of a 1:1 geometry with its buffers, filled by hand.
struct HandState {
    spd_mask_info s{};
    explicit HandState(int w, int h) {
        g3_option o{};
        o.scale = 1024;
        EXPECT_EQ(spd_mask_info_init(&s, w, h, &o), SPD_OK);
    }
    ~HandState() { spd_mask_info_uninit(&s); }
    void frames(unsigned char average, unsigned char frame, int count) {
        const size_t n = static_cast<size_t>(s.width) * s.height;
        // The pointers are overwritten without being freed, so call this only while the state
        // holds no frames. KSAlloc matters because the library releases these buffers later.
        s.average = static_cast<unsigned char*>(KSAlloc(n));
        s.new_frame = static_cast<unsigned char*>(KSAlloc(n));
        std::memset(s.average, average, n);
        std::memset(s.new_frame, frame, n);
        s.frame_count = count;
    }
};

TEST(SpotMaskEnd, FewSpotsRestartTheAverage) {
    HandState hs(20, 20);
    hs.frames(100, 200, 4);
    // 64 counters above zero are still too few: the new frame replaces the average and the count
    // begins again at 1. The next test marks 65 and gets a blend.
    std::memset(hs.s.counters, 1, 64);
    spd_mask_end(&hs.s);
    EXPECT_EQ(hs.s.average[0], 200);
    EXPECT_EQ(hs.s.frame_count, 1);
    EXPECT_EQ(hs.s.new_frame, nullptr);
}

TEST(SpotMaskEnd, ManySpotsBlendByFrameCount) {
    // For n from 1 to 4 the results equal (100 + (n - 1) x 200) / n, cut to a whole number: n = 3
    // gives 500 / 3 = 166, and n = 1 leaves the average alone. At n = 5 that would be 180, but 160
    // is expected, which is two parts average to three parts frame.
    const struct {
        int n;
        int expected;  // average 100, frame 200
    } cases[] = {{1, 100}, {2, 150}, {3, 166}, {4, 175}, {5, 160}};
    for (const auto& c : cases) {
        HandState hs(20, 20);
        hs.frames(100, 200, c.n);
        std::memset(hs.s.counters, 2, 65);
        spd_mask_end(&hs.s);
        EXPECT_EQ(hs.s.average[0], c.expected) << c.n;
        EXPECT_EQ(hs.s.frame_count, c.n);
    }
}

TEST(SpotMaskInit, SizingAfreshReleasesTheFramesAndTheirCount) {
    HandState hs(20, 20);
    hs.frames(100, 200, 4);
    std::memset(hs.s.counters, 3, 20 * 20);
    g3_option o{};
    o.scale = 1024;
    ASSERT_EQ(spd_mask_info_init(&hs.s, 24, 18, &o), SPD_OK);
    EXPECT_EQ(hs.s.average, nullptr);
    EXPECT_EQ(hs.s.new_frame, nullptr);
    EXPECT_EQ(hs.s.frame_count, 0);
    EXPECT_EQ(hs.s.width, 24);
    EXPECT_EQ(hs.s.height, 18);
    EXPECT_EQ(countOf(hs.s.counters, 24 * 18, 0), 24 * 18);
}

TEST(SpotMaskBlocks, FlatBrightBlocksByMeanAndDeviation) {
    // One 11 x 11 block at (2, 2) of a 16 x 16 frame.
    auto frame = [](int base, int pairs, int d, int extra) {
        Bytes image(16 * 16, static_cast<unsigned char>(base));
        int k = 0;
        for (int y = 2; y < 13; ++y) {
            for (int x = 2; x < 13; ++x, ++k) {
                // Pixels go in pairs of base + step and base - step, so the mean stays exactly at
                // base. The 121st pixel has no partner and gets step 0.
                const int pair = k / 2;
                const int step = pair < pairs ? d : (pair == pairs ? extra : 0);
                image[y * 16 + x] =
                    static_cast<unsigned char>(k % 2 == 0 ? base + step : base - step);
            }
        }
        return image;
    };
    // 59 pairs at 5 make 590, and one pair at 7 or 8 adds 14 or 16. Spread over 121 pixels, 604
    // lies just below a mean deviation of 5 and 606 just above it.
    EXPECT_EQ(calc_block_data_range(frame(245, 59, 5, 7).data(), 16, 16), 100);  // sum 604
    EXPECT_EQ(calc_block_data_range(frame(245, 59, 5, 8).data(), 16, 16), 0);    // sum 606
    EXPECT_EQ(calc_block_data_range(frame(239, 0, 0, 0).data(), 16, 16), 100);
    EXPECT_EQ(calc_block_data_range(frame(238, 0, 0, 0).data(), 16, 16), 0);
    EXPECT_EQ(calc_block_data_range(frame(250, 0, 0, 0).data(), 15, 16), 0) << "no whole block";
}

TEST(SpotMaskRevoke, PointsOnTheMaskAreRevoked) {
    unsigned char** mask = G3CAllocByteImage(30, 20);
    g3_features* set = g3_alloc_features(20);
    set->point_count = 20;
    for (int i = 0; i < 20; ++i) {
        set->points[i].x = i;
        set->points[i].y = i % 20;
        set->points[i].angle = 90;
    }
    for (int i : {1, 4, 9, 12, 19}) {
        mask[i][i] = 255;
    }
    EXPECT_EQ(g3_revoke_features_by_spd_mask(mask, 30, 20, set), 25);
    for (int i = 0; i < 20; ++i) {
        const bool on = i == 1 || i == 4 || i == 9 || i == 12 || i == 19;
        EXPECT_EQ(set->points[i].angle, on ? -1 : 90) << i;
    }
    set->points[0].x = 31;
    set->points[0].y = -2;
    // The result is the percentage of points on the mask, 5 of 20. Those five are already at -1
    // and count again, so it does not tell how many were newly revoked. Point 0 now lies outside
    // the mask and must be skipped without a lookup.
    EXPECT_EQ(g3_revoke_features_by_spd_mask(mask, 30, 20, set), 25) << "outside is left";
    set->point_count = 0;
    EXPECT_EQ(g3_revoke_features_by_spd_mask(mask, 30, 20, set), 0);
    g3_free_features(set);
    G3FreeImage(mask);
}

// 17 x 17 = 289 counters: the last byte holds one counter.
struct RecordFixture : ::testing::Test {
    HandState hs{17, 17};
    Bytes record;
    void SetUp() override {
        hs.frames(77, 0, 3);
        KSFree(hs.s.new_frame);
        hs.s.new_frame = nullptr;
        for (int i = 0; i < 289; ++i) {
            hs.s.counters[i] = static_cast<unsigned char>(i % 6);
            hs.s.average[i] = static_cast<unsigned char>(i * 7);
        }
        unsigned char* out = nullptr;
        int length = 0;
        ASSERT_EQ(pack_spd_mask_info(&hs.s, &out, &length), SPD_OK);
        record.assign(out, out + length);
        KSFree(out);
    }
};

TEST_F(RecordFixture, PacksAndUnpacksAnOddMask) {
    ASSERT_EQ(record.size(), 6u + 289 + 145);
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(record[1], 3);
    EXPECT_EQ(record[2] | record[3] << 8 | record[4] << 16 | record[5] << 24, 289);
    // Two counters share a byte, the first in the upper half, so counters 0 and 1 give 0x01.
    // Counter 288 sits alone in the upper half of the last byte and leaves the lower half at 0.
    EXPECT_EQ(record[6 + 289], (0 << 4) | 1);
    EXPECT_EQ(record.back() & 0x0F, 0);
    EXPECT_EQ(record.back() >> 4, 288 % 6);

    HandState other(17, 17);
    ASSERT_EQ(unpack_spd_mask_info(record.data(), record.size(), &other.s), SPD_OK);
    EXPECT_EQ(other.s.frame_count, 3);
    EXPECT_EQ(Bytes(other.s.counters, other.s.counters + 289),
              Bytes(hs.s.counters, hs.s.counters + 289));
    EXPECT_EQ(Bytes(other.s.average, other.s.average + 289),
              Bytes(hs.s.average, hs.s.average + 289));
}

TEST_F(RecordFixture, RecordsThatDoNotFitAreRefused) {
    HandState other(17, 17);
    std::memset(other.s.counters, 4, 289);
    // Each call also looks at the target: the counters must still be 4 and the average null, so
    // unpacking has to judge the whole record before it writes anything.
    const auto refused = [&](const Bytes& r, int code) {
        EXPECT_EQ(unpack_spd_mask_info(r.data(), r.size(), &other.s), code);
        EXPECT_EQ(countOf(other.s.counters, 289, 4), 289);
        EXPECT_EQ(other.s.average, nullptr);
    };
    // Begins at 1 because an empty vector may give a null pointer, and null is answered with
    // SPD_NO_STATE instead.
    for (size_t cut = 1; cut < record.size(); cut += 37) {
        refused(Bytes(record.begin(), record.begin() + cut), SPD_BAD_RECORD);
    }
    refused(Bytes(record.begin(), record.end() - 1), SPD_BAD_RECORD);
    Bytes wrong_size = record;
    // 289 is 0x121 with its low byte first, so 0x20 here claims 288 counters.
    wrong_size[2] = 0x20;
    refused(wrong_size, SPD_BAD_RECORD);
    Bytes high_counter = record;
    high_counter[6 + 289] = 0x60;
    refused(high_counter, SPD_BAD_RECORD);
    Bytes no_frames = record;
    no_frames[1] = 0;
    refused(no_frames, SPD_BAD_RECORD);
    Bytes empty = record;
    // A first byte of 0 is not an error: the call returns SPD_OK and leaves the state as it was.
    empty[0] = 0;
    refused(empty, SPD_OK);
    EXPECT_EQ(unpack_spd_mask_info(nullptr, 10, &other.s), SPD_NO_STATE);
    spd_mask_info off{};
    EXPECT_EQ(unpack_spd_mask_info(record.data(), record.size(), &off), SPD_NO_STATE);
}

TEST_F(SpotMaskTest, CallsOutsideTheStateAreRefused) {
    Bytes capture(40 * 32, 90);
    int w = -1;
    int h = -1;
    EXPECT_EQ(g3api_init_spd(40, 32), G3_ERR_NULL) << "before initialisation";
    startPlain();
    EXPECT_EQ(g3api_get_spd_mask(capture.data(), 40, 32, &w, &h), nullptr);
    EXPECT_EQ(g3api_set_spd_mask(capture.data(), 4, 4), G3_ERR_STATE);
    EXPECT_EQ(g3api_init_spd(15, 32), G3_ERR_ARGUMENT);
    EXPECT_EQ(g_spd_info, nullptr);
    ASSERT_EQ(g3api_init_spd(40, 32), G3_OK);
    spd_mask_info* first = g_spd_info;
    // Initialising twice succeeds but keeps the first state, so the mask stays 40 x 32 and 50 x 50
    // is ignored. A new size needs g3api_uninit_spd first.
    EXPECT_EQ(g3api_init_spd(50, 50), G3_OK);
    EXPECT_EQ(g_spd_info, first);
    EXPECT_EQ(g3api_get_spd_mask(capture.data(), 41, 32, &w, &h), nullptr);
    EXPECT_EQ(g3api_get_spd_mask(capture.data(), 40, 32, nullptr, &h), nullptr);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(g3api_set_spd_mask(nullptr, 4, 4), G3_ERR_NULL);
    EXPECT_EQ(g3api_set_spd_mask(capture.data(), 41, 32), G3_ERR_LENGTH);
    EXPECT_EQ(g3api_set_spd_mask(capture.data(), 0, 32), G3_ERR_LENGTH);
    Bytes ones(40 * 32, 255);
    EXPECT_EQ(g3api_set_spd_mask(ones.data(), 40, 32), G3_OK);
    EXPECT_EQ(countOf(g_spd_info->mask_image[0], 40 * 32, 255), 40 * 32);
    EXPECT_EQ(countOf(g_spd_info->counters, 40 * 32, 0), 40 * 32) << "counters untouched";
}

}  // namespace
