// Readers of the algorithm's stored records: whatever the bytes, each answers
// with a code and never reads outside them. A feature record that reads is
// written and read again, and must then write the same bytes.
// Input: a selector byte (which reader, which descriptor kind), then the record.
// Seeds: records the writers made, with and without image and maps, under both
// descriptor kinds, an enrolment record, decision data enciphered and plain, and
// an enrol and a verify template in their envelopes, a match detail, a match
// detail list, a spot-mask record and an enrolment environment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "algorithm/api/g3_decision_data.h"
#include "algorithm/api/g3_sensor_config.h"
#include "algorithm/api/g3_template.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_compress_detail.h"
#include "algorithm/match/g3_compress_environment.h"
#include "algorithm/match/qm_lib.h"
#include "algorithm/match/spd_mask.h"
#include "algorithm/platform/KernelSysLib.h"
#include "fuzz/harness/SeedMode.h"

namespace {

// The first byte of an input chooses the reader and the option record it reads
// with; the rest is the stored record.

enum Reader : uint8_t {
    kFeature = 0,         // a 'G' record
    kEnroll = 1,          // an 'E' record
    kDecisionData = 2,    // an enciphered decision-data record
    kPlainDecision = 3,   // a deciphered decision-data record
    kEnrollTemplate = 4,  // an enrol template in its envelope
    kVerifyTemplate = 5,  // a verify template in its envelope
    kMatchDetail = 6,     // a match detail between the fixed sets below
    kDetailList = 7,      // a match detail list against the fixed enrol feature below
    kSpotMask = 8,        // a spot-mask record for the fixed state below
    kEnvironment = 9,     // an enrolment environment
};
constexpr uint8_t kReaderMask = 0x0F;
constexpr uint8_t kLearnedDescriptors = 0x10;  // readers take 16-byte descriptors

// The option record of the service's sensor, installed as the algorithm's own.
inline g3_option* installOption() {
    g3_option* option = g3_alloc_option();
    g3api_set_opt(29, option);
    g_opt = option;
    return option;
}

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

void readEnrollTemplate(const unsigned char* record, int length, const g3_option* option) {
    g3_enroll_feature* ef = nullptr;
    uint8_t easy = 0;
    g3_unpack_enroll_template(&ef, record, length, &easy, option);
    g3_free_enroll_feature(ef);
}

void readVerifyTemplate(const unsigned char* record, int length, const g3_option* option) {
    g3_features* set = nullptr;
    if (g3_unpack_verify_template(&set, record, length, option) == 0) {
        g3_free_features(set);
    }
}

bool writeSeed(const std::string& dir, int number, uint8_t selector, const unsigned char* record,
               int length) {
    fuzzing::Bytes seed(1, selector);
    seed.insert(seed.end(), record, record + length);
    return fuzzing::writeSeedFile(dir, "seed" + std::to_string(number), seed);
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
        p.x = (i * 523) % 4096 - 2048;
        p.y = 2047 - (i * 311) % 4096;
        p.angle = static_cast<int16_t>(i % 7 == 6 ? -1 : (i * 41) % 360);
        p.response = (i * 977) % 8192;
        p.polarity = static_cast<uint8_t>(i & 1);
        p.match_count = static_cast<uint8_t>(i);
        for (int b = 0; b < 64; ++b) {
            p.descriptor[b] = static_cast<uint8_t>(i * 31 + b);
        }
    }
    if (with_image_and_maps) {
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

// The sets the detail records refer to, the same for seeds and runs.
struct DetailSets {
    g3_features* reference = makeSet(9, false);
    g3_features* probe = makeSet(5, true);
    g3_enroll_feature* enrolled = g3_alloc_enroll_feature(3);

    DetailSets() {
        for (int i = 0; i < 3; ++i) {
            enrolled->views[enrolled->view_count++] = makeSet(4 + 3 * i, false);
        }
    }
};

const DetailSets& detailSets() {
    static const DetailSets sets;
    return sets;
}

// A detail that reads is written again and must give the bytes it came from.
void readMatchDetail(const unsigned char* record, int length) {
    const DetailSets& sets = detailSets();
    g3_match_detail detail{};
    if (g3_alloc_match_detail(&detail, G3_MAX_STORED_PAIRS) != 0) {
        return;
    }
    const int read = g3_decompress_match_detail(&detail, record, length, sets.reference, sets.probe,
                                                G3_MAX_STORED_PAIRS);
    if (read > 0) {
        unsigned char* again = nullptr;
        int again_length = 0;
        if (g3_compress_match_detail(&detail, &again, &again_length, sets.reference, sets.probe) !=
                0 ||
            again_length != read || std::memcmp(again, record, read) != 0) {
            std::abort();
        }
        KSFree(again);
    }
    g3_free_match_detail(&detail);
}

void readDetailList(const unsigned char* record, int length, const g3_option* option) {
    g3_match_detail_list* list = g3_alloc_match_detail_list(G3_MAX_STORED_VIEWS);
    if (list == nullptr) {
        return;
    }
    for (int i = 0; i < list->view_count; ++i) {
        list->sets[i] = nullptr;
        list->details[i] = nullptr;
    }
    if (g3_decompress_match_detail_list(list, record, length, detailSets().enrolled, option) != 0) {
        list->view_count = 0;
    }
    g3_free_match_detail_list(list);
}

// A 17 x 17 mask at scale 1:1, so its counters end in half a byte.
constexpr int kSpotSide = 17;
constexpr size_t kSpotPixels = kSpotSide * kSpotSide;

spd_mask_info* spotState() {
    static spd_mask_info state{};
    if (state.initialised == 0) {
        g3_option plain{};
        plain.scale = 1024;
        if (spd_mask_info_init(&state, kSpotSide, kSpotSide, &plain) != 0) {
            std::abort();
        }
    }
    return &state;
}

// A record that reads is written again: the same bytes but for the version,
// which the writer sets, and the unused last half byte.
void readSpotMask(const unsigned char* record, int length) {
    spd_mask_info* state = spotState();
    if (unpack_spd_mask_info(record, static_cast<size_t>(length), state) != 0 || record[0] == 0) {
        return;
    }
    unsigned char* again = nullptr;
    int again_length = 0;
    if (pack_spd_mask_info(state, &again, &again_length) != 0 || again_length > length) {
        std::abort();
    }
    const int last = again_length - 1;
    if (std::memcmp(again + 1, record + 1, last - 1) != 0 ||
        (again[last] & 0xF0) != (record[last] & 0xF0)) {
        std::abort();
    }
    KSFree(again);
}

bool spotSeed(const std::string& dir, int number) {
    spd_mask_info* state = spotState();
    state->average = static_cast<unsigned char*>(KSAlloc(kSpotPixels));
    for (size_t i = 0; i < kSpotPixels; ++i) {
        state->average[i] = static_cast<unsigned char>(i * 13);
        state->counters[i] = static_cast<unsigned char>(i % 6);
    }
    state->frame_count = 4;
    unsigned char* record = nullptr;
    int length = 0;
    const bool ok = pack_spd_mask_info(state, &record, &length) == 0 &&
                    writeSeed(dir, number, kSpotMask, record, length);
    KSFree(record);
    return ok;
}

// Writes the environment into a new buffer; aborts when the writer refuses what
// a reader took.
unsigned char* rewriteEnvironment(const g3_enroll_environment* env, int* length,
                                  const g3_option* option) {
    unsigned char* out = nullptr;
    if (g3_compress_enroll_environment(env, &out, length, option) != 0) {
        std::abort();
    }
    return out;
}

void freeEnvironment(g3_enroll_environment* env) {
    if (env == nullptr) {
        return;
    }
    g3_free_enroll_feature(env->result);
    g3_free_enroll_environment(env);
}

// An environment that reads is written, read and written again: both writes
// must agree.
void readEnvironment(const unsigned char* record, int length, const g3_option* option) {
    g3_enroll_environment* env = g3_enroll_init2();
    g3_enroll_environment* again = g3_enroll_init2();
    if (env != nullptr && again != nullptr &&
        g3_decompress_enroll_environment(env, record, length, option) == 0) {
        int first_length = 0;
        unsigned char* first = rewriteEnvironment(env, &first_length, option);
        if (g3_decompress_enroll_environment(again, first, first_length, option) != 0) {
            std::abort();
        }
        int second_length = 0;
        unsigned char* second = rewriteEnvironment(again, &second_length, option);
        if (second_length != first_length || std::memcmp(first, second, first_length) != 0) {
            std::abort();
        }
        KSFree(first);
        KSFree(second);
    }
    freeEnvironment(env);
    freeEnvironment(again);
}

// Pairs point i of the probe with point 2 i of the reference.
g3_match_detail* makeDetail(const g3_features* reference, const g3_features* probe, int pairs) {
    g3_match_detail* detail = static_cast<g3_match_detail*>(KSCAlloc(1, sizeof(g3_match_detail)));
    g3_alloc_match_detail(detail, pairs);
    detail->pair_count = pairs;
    detail->score = 310;
    detail->rotation = 12;
    detail->offset_x = -40;
    detail->offset_y = 7;
    for (int i = 0; i < pairs; ++i) {
        detail->distances[i] = 90 + i;
        detail->ref_points[i] = &reference->points[2 * i];
        detail->probe_points[i] = &probe->points[i];
    }
    return detail;
}

bool detailSeeds(const std::string& dir, int number, g3_option* option) {
    const DetailSets& sets = detailSets();
    option->ml_descriptor = 0;
    g3_match_detail* detail = makeDetail(sets.reference, sets.probe, 4);
    unsigned char* record = nullptr;
    int length = 0;
    bool ok = g3_compress_match_detail(detail, &record, &length, sets.reference, sets.probe) == 0 &&
              writeSeed(dir, number, kMatchDetail, record, length);
    KSFree(record);
    record = nullptr;
    g3_match_detail_list* list = g3_alloc_match_detail_list(2);
    list->pair_total = 3;
    list->overlap_percent = 40;
    for (int i = 0; i < 2; ++i) {
        list->sets[i] = makeSet(5 - i, i == 0);
        list->details[i] = makeDetail(sets.enrolled->views[i], list->sets[i], 2 - i);
    }
    ok = ok && g3_compress_match_detail_list(list, &record, &length, sets.enrolled, option) == 0 &&
         writeSeed(dir, number + 1, kDetailList, record, length);
    KSFree(record);
    g3_free_match_detail_list(list);
    g3_free_match_detail(detail);
    KSFree(detail);
    return ok;
}

// Two views with a cross test between them, a kept image and set, the swipe
// steps' block and a template.
bool environmentSeed(const std::string& dir, int number, g3_option* option) {
    option->ml_descriptor = 0;
    option->enrol_capacity = 3;
    g3_enroll_environment* env = g3_enroll_init(option);
    env->view_count = 2;
    env->views[0] = makeSet(6, false);
    env->views[1] = makeSet(4, false);
    env->used[1] = 1;
    env->cross[0][1] = 5;
    env->counters[0][1] = KSCAlloc(4, 1);
    env->details[0][1] = KSCAlloc(1, sizeof(g3_match_detail));
    env->image_width = 4;
    env->image_height = 2;
    env->images[0] = G3AllocByteImage(4, 2);
    env->image_count = 1;
    env->last = makeSet(3, false);
    env->second[0] = makeSet(5, false);
    env->second_count = 1;
    env->spare = KSCAlloc(1, sizeof(qm_features));
    env->result = g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS);
    env->result->views[env->result->view_count++] = makeSet(7, false);
    unsigned char* record = nullptr;
    int length = 0;
    const bool ok = g3_compress_enroll_environment(env, &record, &length, option) == 0 &&
                    writeSeed(dir, number, kEnvironment, record, length);
    KSFree(record);
    freeEnvironment(env);
    return ok;
}

bool featureSeed(const std::string& dir, int number, g3_features* set, g3_option* option,
                 uint8_t selector) {
    unsigned char* record = nullptr;
    int length = 0;
    option->ml_descriptor = (selector & kLearnedDescriptors) != 0 ? 1 : 0;
    const bool ok = g3_compress_feature(set, &record, &length, option) == 0 &&
                    writeSeed(dir, number, selector, record, length);
    KSFree(record);
    return ok;
}

bool enrollSeed(const std::string& dir, int number, g3_option* option) {
    g3_enroll_feature* ef = g3_alloc_enroll_feature(3);
    for (int i = 0; i < 3; ++i) {
        ef->views[ef->view_count++] = makeSet(4 + 3 * i, i == 1);
    }
    ef->record_byte = 1;
    option->ml_descriptor = 0;
    unsigned char* record = nullptr;
    int length = 0;
    bool ok = g3_compress_enroll_feature(ef, &record, &length, option) == 0 &&
              writeSeed(dir, number, kEnroll, record, length);
    KSFree(record);
    record = nullptr;
    ok = ok && g3_pack_enroll_template(ef, &record, &length, 3, option) == 0 &&
         writeSeed(dir, number + 1, kEnrollTemplate, record, length);
    KSFree(record);
    g3_free_enroll_feature(ef);
    return ok;
}

bool verifyTemplateSeed(const std::string& dir, int number, g3_features* set, g3_option* option) {
    unsigned char* record = nullptr;
    int length = 0;
    option->ml_descriptor = 0;
    const bool ok = g3_compress_feature(set, &record, &length, option) == 0 &&
                    g3api_encrypt_feature(record, &length, 0) == 0 &&
                    writeSeed(dir, number, kVerifyTemplate, record, length);
    KSFree(record);
    return ok;
}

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

bool fuzzing::writeSeeds(const std::string& dir) {
    g3_option* option = installOption();
    g3_features* plain = makeSet(9, false);
    g3_features* full = makeSet(5, true);
    const bool ok = featureSeed(dir, 0, plain, option, kFeature) &&
                    featureSeed(dir, 1, full, option, kFeature) &&
                    featureSeed(dir, 2, plain, option, kFeature | kLearnedDescriptors) &&
                    featureSeed(dir, 3, full, option, kFeature | kLearnedDescriptors) &&
                    enrollSeed(dir, 4, option) && decisionSeeds(dir, 6) &&
                    verifyTemplateSeed(dir, 8, plain, option) && detailSeeds(dir, 9, option) &&
                    spotSeed(dir, 11) && environmentSeed(dir, 12, option);
    g3_free_features(plain);
    g3_free_features(full);
    g3_free_option(option);
    g_opt = nullptr;
    return ok;
}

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
        case kEnrollTemplate:
            readEnrollTemplate(record.get(), length, option);
            break;
        case kVerifyTemplate:
            readVerifyTemplate(record.get(), length, option);
            break;
        case kMatchDetail:
            readMatchDetail(record.get(), length);
            break;
        case kDetailList:
            readDetailList(record.get(), length, option);
            break;
        case kPlainDecision:
            readPlainDecision(record.get(), length);
            break;
        case kSpotMask:
            readSpotMask(record.get(), length);
            break;
        case kEnvironment:
            readEnvironment(record.get(), length, option);
            break;
    }
    return 0;
}
