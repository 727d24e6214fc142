// Writes the seed corpus of the algorithm records fuzz target: feature records
// with and without image and maps, under both descriptor kinds, an enrolment
// record, and decision data enciphered and plain, all made by the writers.
#include <cstdio>
#include <string>
#include <vector>

#include "algorithm/api/g3_decision_data.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/platform/KernelSysLib.h"
#include "fuzz/algorithm_records_fuzz.h"

namespace {

using namespace algorithm_records_fuzz;
using Bytes = std::vector<unsigned char>;

// The selector goes in front of the record because the fuzz target takes byte 0 as its selector
// and the rest as the record. The directory must already exist, since fopen creates only the file;
// an existing seed of the same number is overwritten.
bool writeSeed(const std::string& dir, int number, uint8_t selector, const unsigned char* record,
               int length) {
    Bytes seed(1, selector);
    seed.insert(seed.end(), record, record + length);
    const std::string path = dir + "/seed" + std::to_string(number);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(seed.data(), 1, seed.size(), file) == seed.size();
    // fclose stands first so that the file is closed even after a short write, and because
    // buffered bytes may fail to reach the disk only at this point.
    return std::fclose(file) == 0 && written;
}

// Points spread over the coordinate range; a few revoked.
g3_features* makeSet(int count, bool with_image_and_maps) {
    g3_features* set = g3_alloc_features(count);
    set->width = 24;
    set->height = 20;
    set->descriptor_type = 3;
    set->area = 90;
    set->quality = 70;
    set->point_count = count;
    for (int i = 0; i < count; ++i) {
        g3_feature_point& p = set->points[i];
        // The remainder is 0 to 4095, so x stays within -2048 to 2047; point 8 gives 4184 % 4096 -
        // 2048 = -2040.
        p.x = (i * 523) % 4096 - 2048;
        p.y = 2047 - (i * 311) % 4096;
        // An angle of -1 marks a revoked point. The first is point 6, so the set of 9 has one and
        // the set of 5 has none.
        p.angle = static_cast<int16_t>(i % 7 == 6 ? -1 : (i * 41) % 360);
        p.response = (i * 977) % 8192;
        p.polarity = static_cast<uint8_t>(i & 1);
        p.match_count = static_cast<uint8_t>(i);
        for (int b = 0; b < 64; ++b) {
            p.descriptor[b] = static_cast<uint8_t>(i * 31 + b);
        }
    }
    if (with_image_and_maps) {
        // The size is the width times the height set above, 480 bytes, and has to change with
        // them.
        set->image = static_cast<uint8_t*>(KSAlloc(24 * 20));
        set->map_width = 2;
        set->map_height = 1;
        set->partial_map = G3AllocByteImage(2, 1);
        set->partial_map[0][1] = 1;
        set->uniqueness_map = G3AllocByteImage(2, 1);
        set->uniqueness_map[0][0] = 200;
    }
    return set;
}

bool featureSeed(const std::string& dir, int number, g3_features* set, g3_option* option,
                 uint8_t selector) {
    unsigned char* record = nullptr;
    int length = 0;
    // The descriptor kind follows the same selector bit that the fuzz target tests, so the record
    // is read back under the setting it was written with.
    option->ml_descriptor = (selector & kLearnedDescriptors) != 0 ? 1 : 0;
    const bool ok = g3_compress_feature(set, &record, &length, option) == 0 &&
                    writeSeed(dir, number, selector, record, length);
    KSFree(record);
    return ok;
}

bool enrollSeed(const std::string& dir, int number, g3_option* option) {
    g3_enroll_feature* ef = g3_alloc_enroll_feature(3);
    for (int i = 0; i < 3; ++i) {
        // The views get 4, 7 and 10 points, and only the middle one carries an image and maps.
        ef->views[ef->view_count++] = makeSet(4 + 3 * i, i == 1);
    }
    ef->record_byte = 1;
    // The option is shared and the last feature seed leaves this at 1, while kEnroll has the
    // descriptor bit clear.
    option->ml_descriptor = 0;
    unsigned char* record = nullptr;
    int length = 0;
    const bool ok = g3_compress_enroll_feature(ef, &record, &length, option) == 0 &&
                    writeSeed(dir, number, kEnroll, record, length);
    KSFree(record);
    g3_free_enroll_feature(ef);
    return ok;
}

// Fills the global state first, then takes both forms from it, so the two seeds hold the same
// data. It uses two seed numbers, number and number + 1.
bool decisionSeeds(const std::string& dir, int number) {
    const int32_t order[G3_MAX_LOADED_TEMPLATES] = {4, 2, 0, 1, 3};
    for (int i = 0; i < G3_MAX_LOADED_TEMPLATES; ++i) {
        g_match_index_array[i] = order[i];
    }
    for (int i = 0; i < 7; ++i) {
        g_learning_policy[i] = static_cast<uint16_t>(100 * i);
    }
    unsigned char enciphered[G3_DECISION_DATA_SIZE];
    unsigned char plain[G3_DECISION_DATA_SIZE];
    g3_encrypt_decision_data(enciphered, G3_DECISION_DATA_SIZE);
    g3_push_decision_data(plain);
    return writeSeed(dir, number, kDecisionData, enciphered, G3_DECISION_DATA_SIZE) &&
           writeSeed(dir, number + 1, kPlainDecision, plain, G3_DECISION_DATA_SIZE);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    g3_option* option = installOption();
    g3_features* plain = makeSet(9, false);
    g3_features* full = makeSet(5, true);
    // The chain stops at the first failure, leaving the seeds already written in place. Both sets
    // are written twice, once per descriptor kind, so they are freed only afterwards.
    const bool ok = featureSeed(dir, 0, plain, option, kFeature) &&
                    featureSeed(dir, 1, full, option, kFeature) &&
                    featureSeed(dir, 2, plain, option, kFeature | kLearnedDescriptors) &&
                    featureSeed(dir, 3, full, option, kFeature | kLearnedDescriptors) &&
                    enrollSeed(dir, 4, option) && decisionSeeds(dir, 5);
    g3_free_features(plain);
    g3_free_features(full);
    g3_free_option(option);
    return ok ? 0 : 1;
}
