/*
 * Drives the fingerprint algorithm through its C entry points, so that enrolment, extraction and
 * matching can be run from C++. The constructor initialises the algorithm and loads a weight
 * table, and started() tells whether both succeeded. enrol and verifyTemplate produce byte
 * templates, which scores and verifyLearning load and compare inside a verify session. A session
 * that was opened is closed before the method returns. The log level and the policy are globals of
 * the algorithm, so instances share them.
 */
#include "bench/accuracy/AlgorithmRun.h"

#include "algorithm/api/RoroAlgorithmAPI.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"
#include "algorithm/weights/ml_weight_tables.h"

namespace accuracy {

namespace {

constexpr int kDecisionDataSize = 64;
constexpr int kImageCountParameter = 1215;
constexpr int kRedundantPolicyParameter = 1229;
constexpr int kQuiet = ALGO_LOG_ERROR + 1;

// Passes the algorithm's result code on unchanged, which enrol compares with G3_ENROLL_COMPLETE.
// The extra outputs get real storage and are then dropped.
int enrolStep(void* context, GreyImage& image, int* percentage) {
    int unused[4] = {};
    int coverage = 0;
    return enroll_ex(image.pixels.data(), image.width, image.height, context, percentage, 0, 0,
                     &unused[0], &unused[1], &unused[2], &unused[3], &coverage);
}

}  // namespace

// A fresh module's decision data: zeros, which leave the sensor's own thresholds. The
// algorithm's log would drown the figures, so it is kept quiet.
AlgorithmRun::AlgorithmRun(int sensor_type) {
    g_log_level = kQuiet;
    unsigned char decision[kDecisionDataSize] = {};
    // The table is loaded only once initialization has returned G3_OK. Its size is given in bytes,
    // hence the number of values times the size of one.
    started_ =
        algorithm_initialization_by_sensor(decision, kDecisionDataSize, sensor_type, 0) == G3_OK &&
        g3api_load_table(2101, WGT_IMAGE_MATCH_PREDICT,
                         WGT_IMAGE_MATCH_PREDICT_values * sizeof(int32_t)) == G3_OK;
}

AlgorithmRun::~AlgorithmRun() {
    unsigned char decision[kDecisionDataSize];
    algorithm_uninitialization(decision, kDecisionDataSize);
}

int AlgorithmRun::threshold() const {
    return g_learning_policy[0];
}

std::optional<Bytes> AlgorithmRun::enrol(
    int touches, int max_images, const std::function<std::optional<GreyImage>()>& next_touch) {
    void* context = enroll_init();
    if (context == nullptr) {
        return std::nullopt;
    }
    std::optional<Bytes> packed;
    // Both settings must be accepted before an image is asked for. If either is refused,
    // next_touch is never called and packed stays empty, but the context is still released below.
    if (set_enroll_context(context, kImageCountParameter, touches) == G3_OK &&
        set_enroll_context(context, kRedundantPolicyParameter, 1) == G3_OK) {
        int result = G3_ENROLL_MORE;
        // Counts calls of next_touch, not images enrolled: a call that yields nothing uses up one
        // of max_images and leaves the result as it was. With max_images 3 and an empty second
        // touch, at most two images reach the session.
        for (int given = 0; given < max_images && result != G3_ENROLL_COMPLETE; ++given) {
            std::optional<GreyImage> touch = next_touch();
            int percentage = 0;
            result = touch ? enrolStep(context, *touch, &percentage) : result;
        }
        int length = 0;
        const unsigned char* held =
            result == G3_ENROLL_COMPLETE ? get_enroll_template(context, &length) : nullptr;
        // The bytes come from the session, so they are copied before enroll_uninit ends it.
        if (held != nullptr) {
            packed = Bytes(held, held + length);
        }
    }
    enroll_uninit(context);
    return packed;
}

std::optional<Bytes> AlgorithmRun::verifyTemplate(GreyImage touch) {
    // Starts at full capacity and is cut to the reported length after extraction.
    Bytes out(G3_VERIFY_TEMPLATE_CAPACITY);
    _extract_info e{};
    e.image = touch.pixels.data();
    e.template_out = out.data();
    e.width = e.width_copy = touch.width;
    e.height = e.height_copy = touch.height;
    e.template_capacity = G3_VERIFY_TEMPLATE_CAPACITY;
    if (extract_feature(&e) != G3_OK || e.template_length <= 0) {
        return std::nullopt;
    }
    out.resize(static_cast<size_t>(e.template_length));
    return out;
}

std::vector<int> AlgorithmRun::scores(Bytes enrol_template,
                                      const std::vector<const Bytes*>& probes) {
    unsigned char* stored = enrol_template.data();
    int32_t length = static_cast<int32_t>(enrol_template.size());
    _verify_init_ loaded{&stored, &length, 1};
    // If the session cannot be opened, each probe keeps this -1.
    std::vector<int> found(probes.size(), -1);
    if (verify_init(&loaded) != G3_OK) {
        return found;
    }
    Bytes updated(G3_ENROLL_TEMPLATE_BUFFER);
    for (size_t i = 0; i < probes.size(); ++i) {
        // The request takes a non-const pointer, so it gets a copy and the caller's probe stays as
        // it was.
        Bytes probe = *probes[i];
        _verify_info_ info{};
        info.verify_template = probe.data();
        info.verify_template_length = static_cast<int32_t>(probe.size());
        info.updated_template_out = updated.data();
        info.matched_index = -1;
        info.finger_index = -1;
        info.queue_index = -1;
        const int verdict = verify(&info);
        // A no-match is a valid outcome whose score counts like that of a match; other codes give
        // -1.
        found[i] = verdict == G3_OK || verdict == G3_NO_MATCH ? info.score : -1;
    }
    verify_uninit();
    return found;
}

bool AlgorithmRun::verifyLearning(Bytes& stored, const Bytes& probe) {
    unsigned char* loaded[1] = {stored.data()};
    int32_t length = static_cast<int32_t>(stored.size());
    _verify_init_ init{loaded, &length, 1};
    if (verify_init(&init) != G3_OK) {
        return false;
    }
    Bytes copy = probe;
    Bytes learned(G3_ENROLL_TEMPLATE_MAX);
    _verify_info_ info{};
    info.verify_template = copy.data();
    info.verify_template_length = static_cast<int32_t>(copy.size());
    info.updated_template_out = learned.data();
    info.finger_index = -1;
    info.learning_allowed = 1;
    const bool matched = verify(&info) == G3_OK;
    // The stored template is replaced only if the probe matched, an update was reported and its
    // length fits the buffer. Otherwise it keeps its old bytes.
    if (matched && info.template_updated != 0 && info.updated_template_length > 0 &&
        static_cast<size_t>(info.updated_template_length) <= learned.size()) {
        stored.assign(learned.begin(), learned.begin() + info.updated_template_length);
    }
    verify_uninit();
    return matched;
}

}  // namespace accuracy
