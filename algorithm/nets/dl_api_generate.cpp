/*
 * Runs an image generator network on 8-bit pixels. The public calls only choose the network;
 * generate widens the pixels into an int32 plane, runs the network into a second plane of the same
 * size, and narrows the result into dst.
 */
#include <cstddef>
#include <cstring>

#include "algorithm/nets/dl_api_ext.h"
#include "algorithm/nets/ml_generators.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr char kLibVersion[] = "1.0.2.31";

using Generator = int (*)(const int32_t*, int32_t*, int, int, dl_weights);

// Pixels into an input plane, the network into an output plane, the output back
// to pixels capped at 255 (the network never gives a negative value).
int generate(const unsigned char* src, unsigned char* dst, int width, int height,
             dl_weights weights, Generator network) {
    if (src == nullptr || dst == nullptr || width < 1 || height < 1) {
        return G3_ERR_ARGUMENT;
    }
    // Multiplied as size_t, because a product in int could overflow for large sides.
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    int32_t* input = static_cast<int32_t*>(KSCAlloc(cells, sizeof(int32_t)));
    int32_t* output = static_cast<int32_t*>(KSCAlloc(cells, sizeof(int32_t)));
    // Stays the result when either plane is missing; it has to be negative for the copy to dst to
    // be skipped.
    int rc = G3_ERR_NO_MEMORY;
    if (input != nullptr && output != nullptr) {
        for (size_t i = 0; i < cells; ++i) {
            input[i] = src[i];
        }
        rc = network(input, output, width, height, weights);
    }
    // dst is written only here, after the network is done with its own copy of the pixels, which
    // is what lets dst and src be the same buffer.
    if (rc >= 0) {
        for (size_t i = 0; i < cells; ++i) {
            dst[i] = static_cast<unsigned char>(output[i] > 255 ? 255 : output[i]);
        }
        rc = G3_OK;
    }
    KSFree(input);
    KSFree(output);
    return rc;
}

}  // namespace

void get_ML_lib_version(char* version) {
    std::memcpy(version, kLibVersion, sizeof kLibVersion);
}

int MLgenerate_WettoNormal(const unsigned char* src, unsigned char* dst, int width, int height,
                           dl_weights weights) {
    return generate(src, dst, width, height, weights, ml_generate_WettoNormal);
}

int MLgenerate_SuperResolution(const unsigned char* src, unsigned char* dst, int width, int height,
                               dl_weights weights) {
    return generate(src, dst, width, height, weights, ml_predict_SuperResolution);
}
