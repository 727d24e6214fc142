#include "algorithm/nets/ml_decide.h"
#include "algorithm/nets/ml_model.h"
#include "algorithm/platform/g3_result.h"

// The pooled sizes 25 x 5 and 12 x 2 and the table's 192 flattened inputs hold
// for 50 x 10 planes only.
int ml_inference_predict_DU528_50x10_5ch(const int32_t* planes, int width, int height,
                                         dl_weights weights, int32_t* score) {
    if (width != kPredictDU528Input.width || height != kPredictDU528Input.height) {
        return G3_ERR_ARGUMENT;
    }
    int32_t out[2];
    const int used = ml_run_chain(kPredictDU528Steps, planes, kPredictDU528Input, weights, out, 2);
    if (used >= 0) {
        *score = ml_difference(out[1], out[0]);
    }
    return used;
}
