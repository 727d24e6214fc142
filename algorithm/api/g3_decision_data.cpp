/*
 * Saves and restores the matcher's learning policy and template order as one fixed-size
 * AES-encrypted record. Saving packs the two global arrays behind a two-byte mark and encrypts the
 * result; loading decrypts, tests the mark and writes the arrays back, or falls back to the
 * sensor's defaults. Loading needs g_opt to be set first, as both the defaults and the lower
 * limits come from it.
 */
#include "algorithm/api/g3_decision_data.h"

#include <cstring>

#include "algorithm/api/g3api_state.h"
#include "algorithm/platform/AES.h"
#include "algorithm/platform/g3_bytes.h"
#include "algorithm/platform/g3_result.h"
#include "fpalgo_settings.h"

namespace {

// Twenty-four bytes select AES-192. Saving and loading share this key, so records saved under
// another one would fail the mark test and give way to the defaults.
const unsigned char G3_DECISION_DATA_KEY[24] = {FPALGO_DECISION_DATA_KEY};

constexpr unsigned char kMark[2] = {0x41, 0x45};  // "AE"
constexpr int kOrderEntries = G3_MAX_LOADED_TEMPLATES;

// Policy words 0, 4 and 5 follow the sensor's option record; word 1 is 2.
void loadDefaults(const g3_option* option) {
    // Words not named below stay 0. The template order is not touched by the defaults.
    std::memset(g_learning_policy, 0, sizeof(g_learning_policy));
    g_learning_policy[G3_POLICY_MATCH_THRESHOLD] = static_cast<uint16_t>(option->match_threshold);
    g_learning_policy[G3_POLICY_SECURITY_LEVEL] = 2;
    g_learning_policy[G3_POLICY_LEARN_THRESHOLD] = static_cast<uint16_t>(option->learn_threshold);
    g_learning_policy[G3_POLICY_MATCHER_PARAMETER] = static_cast<uint16_t>(option->policy_word5);
}

void raiseTo(g3_policy_word word, int32_t floor) {
    // A stored 40 with a floor of 50 becomes 50, and a stored 60 stays. The word is unsigned, so a
    // negative floor changes nothing.
    if (static_cast<int32_t>(g_learning_policy[word]) < floor) {
        g_learning_policy[word] = static_cast<uint16_t>(floor);
    }
}

}  // namespace

int check_match_idx_array(const int32_t candidate[5], const int32_t current[5]) {
    // Marks entries already matched, so duplicates count. Against 0,1,2,3,4 the order 4,3,2,1,0
    // passes, but 0,0,1,2,3 fails: its second 0 finds no free partner.
    bool taken[kOrderEntries] = {};
    for (int i = 0; i < kOrderEntries; ++i) {
        int j = 0;
        while (j < kOrderEntries && (taken[j] || current[j] != candidate[i])) {
            ++j;
        }
        if (j == kOrderEntries) {
            return 0;
        }
        taken[j] = true;
    }
    return 1;
}

void g3_push_decision_data(unsigned char record[G3_DECISION_DATA_SIZE]) {
    // Clears the record first, so bytes that no field covers are zero and not stack contents.
    std::memset(record, 0, G3_DECISION_DATA_SIZE);
    G3ByteWriter writer(record, G3_DECISION_DATA_SIZE);
    writer.bytes(kMark, sizeof(kMark));
    // Mark, policy words, order: g3_set_decision_data reads in this sequence, so change both
    // together.
    for (uint16_t word : g_learning_policy) {
        writer.u16(word);
    }
    for (int32_t slot : g_match_index_array) {
        writer.u32(static_cast<uint32_t>(slot));
    }
}

int g3_pop_decision_data(const unsigned char record[G3_DECISION_DATA_SIZE],
                         unsigned char copy[G3_DECISION_DATA_SIZE]) {
    // On a mismatch `copy` stays unwritten and must not be used.
    if (record[0] != kMark[0] || record[1] != kMark[1]) {
        return -1;
    }
    std::memcpy(copy, record, G3_DECISION_DATA_SIZE);
    return G3_OK;
}

// An order that is not a rearrangement of the current one could name a slot
// outside 0 to 4, so it is ignored.
int g3_set_decision_data(const unsigned char copy[G3_DECISION_DATA_SIZE]) {
    if (g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    G3ByteReader reader(copy, G3_DECISION_DATA_SIZE);
    reader.take(sizeof(kMark));
    for (uint16_t& word : g_learning_policy) {
        reader.u16(word);
    }
    int32_t order[kOrderEntries] = {};
    for (int32_t& slot : order) {
        uint32_t value = 0;
        reader.u32(value);
        slot = static_cast<int32_t>(value);
    }
    // A refused order does not undo the policy words read above, and the result is still G3_OK.
    if (check_match_idx_array(order, g_match_index_array) != 0) {
        std::memcpy(g_match_index_array, order, sizeof(order));
    }
    // The floors come after reading, so a stored record can make the thresholds higher than the
    // sensor's option record but not lower.
    raiseTo(G3_POLICY_LEARN_THRESHOLD, g_opt->learn_threshold);
    raiseTo(G3_POLICY_MATCH_THRESHOLD, g_opt->match_threshold);
    return G3_OK;
}

int g3_encrypt_decision_data(void* out, int length) {
    unsigned char record[G3_DECISION_DATA_SIZE];
    g3_push_decision_data(record);
    AESEncrypt(record, G3_DECISION_DATA_KEY, G3_DECISION_DATA_SIZE, sizeof(G3_DECISION_DATA_KEY),
               nullptr, AES_MODE_ECB);
    if (out != nullptr && length > 0) {
        // A shorter buffer gets only the record's first bytes, which g3_decrypt_decision_data
        // treats as missing.
        std::memcpy(out, record, length < G3_DECISION_DATA_SIZE ? length : G3_DECISION_DATA_SIZE);
    }
    return G3_OK;
}

// A missing or damaged record never reaches the caller as a failure of its own:
// the defaults take its place.
int g3_decrypt_decision_data(const void* in, int length) {
    if (g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    unsigned char record[G3_DECISION_DATA_SIZE] = {};
    unsigned char copy[G3_DECISION_DATA_SIZE];
    // Bytes beyond the record size are ignored.
    const bool whole = in != nullptr && length >= G3_DECISION_DATA_SIZE;
    if (whole) {
        std::memcpy(record, in, G3_DECISION_DATA_SIZE);
        AESDecrypt(record, G3_DECISION_DATA_KEY, G3_DECISION_DATA_SIZE,
                   sizeof(G3_DECISION_DATA_KEY), nullptr, AES_MODE_ECB);
    }
    // `copy` is filled only when both tests pass. The error code then tells the caller that the
    // defaults are in force, whereas G3_ERR_NULL means nothing was changed.
    if (!whole || g3_pop_decision_data(record, copy) != G3_OK) {
        loadDefaults(g_opt);
        return G3_ERR_MALFORMED;
    }
    return g3_set_decision_data(copy);
}
