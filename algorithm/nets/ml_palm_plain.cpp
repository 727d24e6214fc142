/*
 * Turns the palm and six-class networks into single calls that take a packed plane and return a
 * decision. The ml_rn_inference functions here run kPalmPlainSteps through ml_run_chain, directly
 * on the caller's planes. The wrappers check the size, run either that chain or, through onRecord,
 * a bordered network on a temporary record, and then reduce the outputs to a class or to 0 or 1.
 * Negative results pass through unchanged, so a caller has to test for them before using the
 * decision.
 */
#include "algorithm/nets/ml_decide.h"
#include "algorithm/nets/ml_palm.h"
#include "algorithm/nets/ml_softmax.h"
#include "algorithm/platform/g3_result.h"

namespace {

// Kept apart from the G3 codes: the wrappers return it for a wrong size, while the inference
// functions return G3_ERR_ARGUMENT for the same case.
constexpr int kWrongSize = -1;

bool palmSize(int width, int height) {
    return width == kPalmWidth && height == kPalmHeight;
}

bool zu617Size(int width, int height) {
    return width == kPalmZU617Width && height == kPalmZU617Height;
}

// The plain trunk on `channels` planes of width x height, which must be the
// given size.
int plain(const int32_t* planes, int channels, int width, int height, bool sized,
          dl_weights weights, int32_t percentages[2], int32_t* difference) {
    // The caller makes the size test, so that one body serves both 108 x 20 and 132 x 32. The size
    // fixes the flattened length and with it the table: 108 x 20 pools from 27 x 5 to 13 x 2, 416
    // values, and 132 x 32 from 33 x 8 to 16 x 4, 1,024 values.
    if (!sized) {
        return G3_ERR_ARGUMENT;
    }
    int32_t out[2];
    const int used =
        ml_run_chain(kPalmPlainSteps, planes, ml_shape{channels, width, height}, weights, out, 2);
    // Percentages and difference are written only after a complete run; on failure both keep what
    // the caller had in them.
    if (used >= 0) {
        ml_softmax_percent(out, 2, percentages);
        *difference = ml_difference(out[0], out[1]);
    }
    return used;
}

// 1 when percentage 1 is below the threshold, or the failure.
int belowThreshold(int used, const int32_t percentages[2], int32_t threshold) {
    // Has to come first, since after a failure the percentages do not belong to this plane.
    if (used < 0) {
        return used;
    }
    // Strict: with a threshold of 50, a percentage 1 of 49 gives 1 and one of 50 gives 0.
    return percentages[1] < threshold ? 1 : 0;
}

// The plain network's decision: -1 for another size, else 1 when percentage 1 is
// below the threshold, 0 when not, or the failure.
int plainTouch(const int32_t* planes, int channels, int width, int height, bool sized,
               dl_weights weights, int32_t percentages[2], int32_t threshold) {
    if (!sized) {
        return kWrongSize;
    }
    // Only there to receive the value that plain writes; this decision rests on the percentages
    // alone.
    int32_t difference = 0;
    return belowThreshold(
        plain(planes, channels, width, height, true, weights, percentages, &difference),
        percentages, threshold);
}

// Runs `inference` on a model work record of the plane; its status.
template <typename Inference>
int onRecord(const int32_t* plane, Inference inference) {
    // Passes the fixed size, not the caller's, so a null record can only mean that memory ran out.
    // The plane is read as 108 x 20, which is why each caller tests the size beforehand.
    int32_t* record = ml_rn_mdl_typical_init(plane, kPalmWidth, kPalmHeight);
    if (record == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    const int used = inference(record);
    // Reached whether the inference succeeded or failed, so the record never outlives this call.
    ml_rn_mdl_typical_uninit(record);
    return used;
}

}  // namespace

int ml_rn_inference_typical_palm_general1C(const int32_t* plane, int width, int height,
                                           dl_weights weights, int32_t percentages[2],
                                           int32_t* difference) {
    return plain(plane, 1, width, height, palmSize(width, height), weights, percentages,
                 difference);
}

// The two planes lie one after the other, 2 * 108 * 20 = 4,320 values. The second input channel
// adds 4 * 9 = 36 weights to the first layer, 17,854 against 17,818.
int ml_rn_inference_typical_palm_general2C(const int32_t* planes, int width, int height,
                                           dl_weights weights, int32_t percentages[2],
                                           int32_t* difference) {
    return plain(planes, 2, width, height, palmSize(width, height), weights, percentages,
                 difference);
}

int ml_rn_inference_typical_palm_ZU617(const int32_t* plane, int width, int height,
                                       dl_weights weights, int32_t percentages[2],
                                       int32_t* difference) {
    return plain(plane, 1, width, height, zu617Size(width, height), weights, percentages,
                 difference);
}

int ml_image_type_six_classes_616(const int32_t* plane, int width, int height, dl_weights weights) {
    if (!palmSize(width, height)) {
        return kWrongSize;
    }
    int imageClass = kWrongSize;
    const int used = onRecord(plane, [&](int32_t* record) {
        return ml_rn_inference_typical_six_classes_616(record, width, height, weights, &imageClass);
    });
    // A result of -1 can mean a wrong size or no output above 0; a caller that must tell them
    // apart has to check the size itself.
    return used < 0 ? used : imageClass;
}

int ml_palm_touch_616(const int32_t* plane, int width, int height, dl_weights weights) {
    if (!palmSize(width, height)) {
        return kWrongSize;
    }
    int32_t difference = 0;
    const int used = onRecord(plane, [&](int32_t* record) {
        return ml_rn_inference_typical_palm_616(record, width, height, weights, &difference);
    });
    // A tie counts as 1: equal outputs give difference 0. The threshold wrappers differ here, as a
    // percentage 1 equal to the threshold gives 0.
    return used < 0 ? used : (difference >= 0 ? 1 : 0);
}

int ml_palm_touch_general(const int32_t* plane, int width, int height, dl_weights weights,
                          int32_t percentages[2], int32_t threshold) {
    if (!palmSize(width, height)) {
        return kWrongSize;
    }
    int32_t difference = 0;
    const int used = onRecord(plane, [&](int32_t* record) {
        return ml_rn_inference_typical_palm_general(record, width, height, weights, percentages,
                                                    &difference);
    });
    // The percentages were filled inside the lambda, in the caller's array, so they remain valid
    // after the record is released.
    return belowThreshold(used, percentages, threshold);
}

int ml_palm_touch_general2C(const int32_t* planes, int width, int height, dl_weights weights,
                            int32_t percentages[2], int32_t threshold) {
    return plainTouch(planes, 2, width, height, palmSize(width, height), weights, percentages,
                      threshold);
}

int ml_palm_touch_general1C(const int32_t* plane, int width, int height, dl_weights weights,
                            int32_t percentages[2], int32_t threshold) {
    return plainTouch(plane, 1, width, height, palmSize(width, height), weights, percentages,
                      threshold);
}

int ml_palm_touch_ZU617(const int32_t* plane, int width, int height, dl_weights weights,
                        int32_t percentages[2], int32_t threshold) {
    return plainTouch(plane, 1, width, height, zu617Size(width, height), weights, percentages,
                      threshold);
}
