// Readers of the algorithm's stored records: whatever the bytes, each answers
// with a code and never reads outside them. A feature record that reads is
// written and read again, and must then write the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "algorithm/api/g3_decision_data.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/platform/KernelSysLib.h"
#include "fuzz/algorithm_records_fuzz.h"

namespace {

using namespace algorithm_records_fuzz;

// Writes the set, reads that back and writes it again: both writes must agree.
void checkRewrite(const g3_features* set, const g3_option* option) {
    unsigned char* first = nullptr;
    int first_length = 0;
    if (g3_compress_feature(set, &first, &first_length, option) != 0) {
        std::abort();  // whatever a reader accepts, the writer must take
    }
    g3_features* again = nullptr;
    if (g3_decompress_feature(&again, first, first_length, option) != first_length) {
        std::abort();
    }
    unsigned char* second = nullptr;
    int second_length = 0;
    if (g3_compress_feature(again, &second, &second_length, option) != 0 ||
        second_length != first_length || std::memcmp(first, second, first_length) != 0) {
        std::abort();
    }
    KSFree(first);
    KSFree(second);
    g3_free_features(again);
}

void readFeature(const unsigned char* record, int length, const g3_option* option) {
    g3_features* set = nullptr;
    if (g3_decompress_feature(&set, record, length, option) > 0) {
        checkRewrite(set, option);
        g3_free_features(set);
    }
}

void readEnroll(const unsigned char* record, int length, const g3_option* option) {
    g3_enroll_feature* ef = g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS);
    g3_decompress_enroll_feature(ef, record, length, option);
    g3_free_enroll_feature(ef);
}

void readPlainDecision(const unsigned char* record, int length) {
    unsigned char copy[G3_DECISION_DATA_SIZE];
    if (length >= G3_DECISION_DATA_SIZE && g3_pop_decision_data(record, copy) == 0) {
        g3_set_decision_data(copy);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) {
        return 0;
    }
    static g3_option* option = installOption();
    const uint8_t selector = data[0];
    option->ml_descriptor = (selector & kLearnedDescriptors) != 0 ? 1 : 0;
    const int32_t start[G3_MAX_LOADED_TEMPLATES] = {0, 1, 2, 3, 4};
    std::memcpy(g_match_index_array, start, sizeof(start));
    // An exact-size copy, so that any read past the record is caught.
    const int length = static_cast<int>(size - 1);
    std::unique_ptr<unsigned char[]> record(new unsigned char[size - 1]);
    std::memcpy(record.get(), data + 1, size - 1);
    switch (selector & kReaderMask) {
        case kFeature:
            readFeature(record.get(), length, option);
            break;
        case kEnroll:
            readEnroll(record.get(), length, option);
            break;
        case kDecisionData:
            g3_decrypt_decision_data(record.get(), length);
            break;
        default:
            readPlainDecision(record.get(), length);
            break;
    }
    return 0;
}
