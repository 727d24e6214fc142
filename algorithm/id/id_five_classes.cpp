/*
 * Runs a five-output network on a plane of one fixed size and returns the index of the strongest
 * positive output.
 */
#include "algorithm/id/id_networks.h"

namespace idsys {

int rn_inference_five_classes_528(const int32_t* plane, int width, int height, dl_weights weights) {
    if (plane == nullptr || width != kImageType528Width || height != kImageType528Height) {
        return -1;
    }
    int32_t out[5];
    const int used =
        ml_run_chain(kFiveClasses528Steps, plane, ml_shape{1, width, height}, weights, out, 5);
    if (used < 0) {
        return used;
    }
    // Starting from 0 means a class must score above 0: outputs -3, 5, 5, 2, 0 give class 1, the
    // first of the tie, and no positive output gives -1.
    int32_t best = out[0] > 0 ? out[0] : 0;
    int bestClass = out[0] > 0 ? 0 : -1;
    for (int k = 1; k < 5; ++k) {
        if (out[k] > best) {
            best = out[k];
            bestClass = k;
        }
    }
    return bestClass;
}

}  // namespace idsys
