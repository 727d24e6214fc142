/*
 * Tests the 64-byte decision data record, which carries the learning policy and the match order in
 * enciphered form. plainRecord lays out the bytes by hand and encipher encrypts them, so reader
 * and writer are checked against a layout built separately from them. Both work on the globals
 * g_learning_policy, g_match_index_array and g_opt, which the fixture sets before each test and
 * restores afterwards; policy() and order() copy the first two for comparison.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "algorithm/api/g3_decision_data.h"
#include "algorithm/api/g3_sensor_config.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/platform/AES.h"
#include "algorithm/platform/g3_result.h"
#include "fpalgo_settings.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Policy = std::vector<uint16_t>;
using Order = std::vector<int32_t>;

const unsigned char kDecisionKey[24] = {FPALGO_DECISION_DATA_KEY};

// The plain record laid out by hand, little-endian.
Bytes plainRecord(const Policy& policy, const Order& order, unsigned char first = 0x41) {
    // The mark takes bytes 0 and 1, the 7 policy words 2 to 15 and the 5 order entries 16 to 35;
    // the rest stays zero. A longer policy would run into the order.
    Bytes record(64, 0);
    record[0] = first;
    record[1] = 0x45;
    for (size_t i = 0; i < policy.size(); ++i) {
        record[2 + 2 * i] = static_cast<unsigned char>(policy[i]);
        record[3 + 2 * i] = static_cast<unsigned char>(policy[i] >> 8);
    }
    for (size_t i = 0; i < order.size(); ++i) {
        const uint32_t v = static_cast<uint32_t>(order[i]);
        for (int b = 0; b < 4; ++b) {
            record[16 + 4 * i + b] = static_cast<unsigned char>(v >> (8 * b));
        }
    }
    return record;
}

Bytes encipher(Bytes record) {
    // 64 bytes are four whole AES blocks, so no padding is needed, and ECB has no start vector,
    // hence the null.
    AESEncrypt(record.data(), kDecisionKey, 64, 24, nullptr, AES_MODE_ECB);
    return record;
}

Policy policy() {
    return Policy(g_learning_policy, g_learning_policy + 7);
}

Order order() {
    return Order(g_match_index_array, g_match_index_array + 5);
}

// The algorithm's globals as sensor type 29 leaves them after start-up, put back
// afterwards.
class AlgoDecisionData : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saving the pointer is enough here because the fixture works on an option record of its
        // own. The two arrays are changed in place and need full copies.
        saved_opt_ = g_opt;
        std::memcpy(saved_policy_, g_learning_policy, sizeof(saved_policy_));
        std::memcpy(saved_order_, g_match_index_array, sizeof(saved_order_));
        g_opt = g3_alloc_option();
        ASSERT_EQ(g3api_set_opt(29, g_opt), G3_OK);
        g_opt->policy_word5 = 77;
        const int32_t start[5] = {0, 1, 2, 3, 4};
        std::memcpy(g_match_index_array, start, sizeof(start));
    }
    void TearDown() override {
        // The fixture's own record must be freed before g_opt points to the saved one again.
        g3_free_option(g_opt);
        g_opt = saved_opt_;
        std::memcpy(g_learning_policy, saved_policy_, sizeof(saved_policy_));
        std::memcpy(g_match_index_array, saved_order_, sizeof(saved_order_));
    }

    Policy defaults() const {
        return {static_cast<uint16_t>(g_opt->match_threshold), 2,  0, 0,
                static_cast<uint16_t>(g_opt->learn_threshold), 77, 0};
    }
    // A valid policy above both thresholds.
    Policy high() const {
        // Words 0 and 4 lie above the thresholds, so the reader leaves them as they are and all
        // seven words can be expected back.
        return {static_cast<uint16_t>(g_opt->match_threshold + 5), 9, 8, 7,
                static_cast<uint16_t>(g_opt->learn_threshold + 6), 5, 4};
    }

  private:
    g3_option* saved_opt_ = nullptr;
    uint16_t saved_policy_[7] = {};
    int32_t saved_order_[5] = {};
};

TEST_F(AlgoDecisionData, ABadMarkGivesTheDefaultsAndKeepsTheOrder) {
    const int32_t current[5] = {3, 1, 4, 0, 2};
    std::memcpy(g_match_index_array, current, sizeof(current));
    const Bytes bad = encipher(plainRecord(high(), {0, 1, 2, 3, 4}, 0x42));
    EXPECT_EQ(g3_decrypt_decision_data(bad.data(), 64), G3_ERR_MALFORMED);
    EXPECT_EQ(policy(), defaults());
    EXPECT_EQ(order(), (Order{3, 1, 4, 0, 2}));
}

TEST_F(AlgoDecisionData, ARecordShorterThanItsSizeIsTakenAsMissing) {
    const Bytes good = encipher(plainRecord(high(), {4, 3, 2, 1, 0}));
    EXPECT_EQ(g3_decrypt_decision_data(good.data(), 63), G3_ERR_MALFORMED);
    EXPECT_EQ(policy(), defaults());
    EXPECT_EQ(order(), (Order{0, 1, 2, 3, 4}));
    EXPECT_EQ(g3_decrypt_decision_data(nullptr, 64), G3_ERR_MALFORMED);
    // Bytes behind the record are not part of it.
    Bytes longer = good;
    longer.resize(100, 0xEE);
    EXPECT_EQ(g3_decrypt_decision_data(longer.data(), 100), G3_OK);
    EXPECT_EQ(policy(), high());
}

TEST_F(AlgoDecisionData, ThresholdsBelowTheSensorsAreRaised) {
    Policy low = high();
    // Words 0 and 4 are too low and come back as the thresholds, while the 0 in word 1 is taken as
    // it is.
    low[0] = static_cast<uint16_t>(g_opt->match_threshold - 1);
    low[4] = 3;
    low[1] = 0;
    EXPECT_EQ(g3_decrypt_decision_data(encipher(plainRecord(low, {0, 1, 2, 3, 4})).data(), 64),
              G3_OK);
    Policy expected = low;
    expected[0] = static_cast<uint16_t>(g_opt->match_threshold);
    expected[4] = static_cast<uint16_t>(g_opt->learn_threshold);
    EXPECT_EQ(policy(), expected);
}

TEST_F(AlgoDecisionData, AnOrderIsTakenOnlyWhenItRearrangesTheCurrentOne) {
    struct Case {
        Order stored;
        Order expected;
    };
    const Case cases[] = {
        {{4, 3, 2, 1, 0}, {4, 3, 2, 1, 0}}, {{0, 0, 1, 2, 3}, {0, 1, 2, 3, 4}},
        {{0, 1, 2, 3, 5}, {0, 1, 2, 3, 4}}, {{-1, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
        {{2, 4, 1, 0, 3}, {2, 4, 1, 0, 3}},
    };
    for (const Case& c : cases) {
        // A stored order is compared with the current one, so the start is restored for each case;
        // otherwise the first would leave 4, 3, 2, 1, 0 behind. A refused order does not make the
        // read fail.
        const int32_t start[5] = {0, 1, 2, 3, 4};
        std::memcpy(g_match_index_array, start, sizeof(start));
        EXPECT_EQ(g3_decrypt_decision_data(encipher(plainRecord(high(), c.stored)).data(), 64),
                  G3_OK);
        EXPECT_EQ(order(), c.expected);
    }
}

TEST_F(AlgoDecisionData, RearrangementCountsEachCurrentEntryOnce) {
    const int32_t current[5] = {1, 1, 2, 3, 4};
    // The first candidate has 1 twice, just as current does. The second has an extra 2 that finds
    // no partner, and one 1 of current is left over.
    const int32_t same[5] = {4, 1, 3, 2, 1};
    const int32_t once[5] = {4, 1, 3, 2, 2};
    EXPECT_EQ(check_match_idx_array(same, current), 1);
    EXPECT_EQ(check_match_idx_array(once, current), 0);
}

TEST_F(AlgoDecisionData, WritingWhatWasReadGivesTheSameBytes) {
    // The bytes can match only because the read adjusts nothing: both thresholds are high enough
    // and the order is a rearrangement of the current one.
    const Bytes stored = encipher(plainRecord(high(), {1, 0, 4, 2, 3}));
    ASSERT_EQ(g3_decrypt_decision_data(stored.data(), 64), G3_OK);
    Bytes written(64, 0);
    EXPECT_EQ(g3_encrypt_decision_data(written.data(), 64), G3_OK);
    EXPECT_EQ(written, stored);
}

TEST_F(AlgoDecisionData, WrittenRecordHasItsLayoutAndIsCutToTheLength) {
    const uint16_t words[7] = {700, 2, 0x1234, 0, 900, 0xFFFF, 1};
    std::memcpy(g_learning_policy, words, sizeof(words));
    // Not a rearrangement of anything valid: -1 and 0x01020304 show that the writer stores entries
    // unchecked and low byte first, here 04 03 02 01.
    const int32_t slots[5] = {2, -1, 0x01020304, 3, 4};
    std::memcpy(g_match_index_array, slots, sizeof(slots));
    Bytes written(64, 0);
    ASSERT_EQ(g3_encrypt_decision_data(written.data(), 64), G3_OK);
    AESDecrypt(written.data(), kDecisionKey, 64, 24, nullptr, AES_MODE_ECB);
    EXPECT_EQ(written, plainRecord(Policy(words, words + 7), Order(slots, slots + 5)));

    Bytes part(64, 0xAA);
    g3_encrypt_decision_data(part.data(), 20);
    // written was decrypted in place above, so it is enciphered again. The cut applies to the
    // enciphered bytes: 20 ends inside the second 16-byte block, and byte 20 keeps its 0xAA.
    const Bytes whole = encipher(written);
    EXPECT_EQ(Bytes(part.begin(), part.begin() + 20), Bytes(whole.begin(), whole.begin() + 20));
    EXPECT_EQ(part[20], 0xAA);
}

TEST_F(AlgoDecisionData, ReadingWantsTheOptionRecord) {
    const Bytes stored = encipher(plainRecord(high(), {0, 1, 2, 3, 4}));
    g3_option* option = g_opt;
    g_opt = nullptr;
    const Policy before = policy();
    EXPECT_EQ(g3_decrypt_decision_data(stored.data(), 64), G3_ERR_NULL);
    EXPECT_EQ(policy(), before);
    // TearDown frees g_opt, so the fixture's record must be back by then. high() reads it too,
    // which is why stored is built before the pointer is cleared.
    g_opt = option;
}

TEST_F(AlgoDecisionData, PlainRecordHelpersCheckTheMark) {
    unsigned char record[64];
    unsigned char copy[64] = {};
    std::memcpy(g_learning_policy, high().data(), 14);
    g3_push_decision_data(record);
    EXPECT_EQ(g3_pop_decision_data(record, copy), G3_OK);
    EXPECT_EQ(std::memcmp(record, copy, 64), 0);
    // With the second mark byte wrong, the helper returns -1 and the first byte of copy stays
    // zero.
    record[1] = 0x46;
    std::memset(copy, 0, 64);
    EXPECT_EQ(g3_pop_decision_data(record, copy), -1);
    EXPECT_EQ(copy[0], 0);
}

}  // namespace
