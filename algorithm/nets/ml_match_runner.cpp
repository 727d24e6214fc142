/*
 * Checks a plane size against the one a chain was built for, then runs the chain and turns its
 * outputs into a score. ml_score_member calls ml_run_member, which asks ml_member_fits first, so a
 * wrong size is refused before a layer runs. Negative results pass through with *score untouched.
 */
#include "algorithm/nets/ml_match_runner.h"

#include "algorithm/nets/ml_decide.h"
#include "algorithm/platform/g3_result.h"

namespace {

bool isPool(ml_op op) {
    return op == ml_op::pool || op == ml_op::pool_up;
}

}  // namespace

bool ml_member_fits(const ml_step* steps, size_t count, ml_shape nominal, int width, int height) {
    ml_shape given{nominal.channels, width, height};
    ml_shape own = nominal;
    // Both sizes walk the steps together up to the first pooling: 51 x 8 and 50 x 9 both halve to
    // 25 x 4 and match.
    for (size_t k = 0; k < count; ++k) {
        given = ml_step_output(steps[k], given);
        own = ml_step_output(steps[k], own);
        if (isPool(steps[k].op)) {
            return given.width == own.width && given.height == own.height;
        }
    }
    return width == nominal.width && height == nominal.height;
}

int ml_run_member(const ml_step* steps, size_t count, ml_shape nominal, const int32_t* planes,
                  int width, int height, dl_weights weights, int32_t* out, int outputs) {
    if (!ml_member_fits(steps, count, nominal, width, height)) {
        return G3_ERR_ARGUMENT;
    }
    return ml_run_chain(steps, count, planes, ml_shape{nominal.channels, width, height}, weights,
                        out, outputs);
}

int ml_score_member(const ml_step* steps, size_t count, ml_shape nominal, const int32_t* planes,
                    int width, int height, dl_weights weights, int32_t* score) {
    int32_t out[2];
    const int used = ml_run_member(steps, count, nominal, planes, width, height, weights, out, 2);
    if (used >= 0) {
        *score = ml_difference(out[1], out[0]);
    }
    return used;
}
