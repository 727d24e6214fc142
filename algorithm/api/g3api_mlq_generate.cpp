/*
 * Runs the networks that generate a new image from a finger image. Wet-to-normal and
 * heavy-to-light use the same network call and differ only in the weight table, which the current
 * sensor type selects. Super-resolution serves a single sensor type and first extends and enlarges
 * the native image before its own network runs. Arguments are checked before any network is
 * called, and the result goes straight into the caller's output.
 */
#include <cstring>

#include "algorithm/api/g3api_image_size.h"
#include "algorithm/api/g3api_mlq.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/extract/g3_extract.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/image/img_util.h"
#include "algorithm/nets/IMLAdapters.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"
#include "algorithm/weights/ml_weight_tables.h"

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";
constexpr int kSuperWidth = 151;
constexpr int kSuperHeight = 38;
constexpr int kSuperSensor = 23;
constexpr int kWetSensor = 29;
constexpr int kOwnTablesSensor = 35;
constexpr int kBorderRows = 3;  // three predicted rows above and below

// Types 29 and 35 have tables of their own, and every other type, unknown ones included, falls
// back to the third.
const unsigned char* wetTable() {
    if (g_g3_sensor_type == kWetSensor) {
        return Mar15_w2n_5028_W2N_table;
    }
    return g_g3_sensor_type == kOwnTablesSensor ? Sep14_w2n_4031_W2N_table
                                                : Jun01_w2n_1995_W2N_table;
}

const unsigned char* heavyTable() {
    // Type 23 only leaves a trace here; it still runs with the common table below.
    if (g_g3_sensor_type == kSuperSensor) {
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "997103==>616_h2l_not_train");
    }
    return g_g3_sensor_type == kOwnTablesSensor ? Sep14_h2l_1912_H2l_table
                                                : Jul16_h2l_2499_H2L_table;
}

// Besides null pointers this rejects sides below 1 and more than 1 << 24 pixels: 4096 x 4096 =
// 16777216 still passes, 4097 x 4096 does not. The later conversion to size_t in g3_pixels depends
// on the sides being positive.
bool served(const unsigned char* image, const unsigned char* output, int width, int height) {
    return image != nullptr && output != nullptr && g3_check_size_served(width, height);
}

// Every non-zero network result becomes the same code, so callers cannot tell the causes apart.
int generated(int rc) {
    return rc == 0 ? G3_OK : G3_ERR_NO_MEMORY;
}

// The native image with its predicted border rows, enlarged to the super size.
unsigned char** enlarged(const unsigned char* image, int width, int height) {
    unsigned char** copy = G3AllocByteImage(width, height);
    if (copy == nullptr) {
        return nullptr;
    }
    // Working on a copy leaves the caller's image unchanged and gives the extension the row
    // pointers it takes.
    std::memcpy(copy[0], image, g3_pixels(width, height));
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "996703==>");
    // Passed by address, because the extension may change the size. The resampling must use these
    // values, not width and height.
    int w = width;
    int h = height;
    unsigned char** extended = dl_predict_boundary_extend(copy, &w, &h, kBorderRows);
    G3FreeImage(copy);
    if (extended == nullptr) {
        return nullptr;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "996704==>");
    // The result is a separate image, so the extended one can go at once. The caller has to
    // release the returned image with G3FreeImage.
    unsigned char** resampled =
        img_util::resample_image(extended[0], w, h, kSuperWidth, kSuperHeight);
    G3FreeImage(extended);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "996705==>");
    return resampled;
}

}  // namespace

int g3api_wet_to_normal(const unsigned char* image, unsigned char* output, int width, int height) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "996101==>%d %d", width, height);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "996102==>%d", g_g3_sensor_type);
    if (!served(image, output, width, height)) {
        return G3_ERR_NULL;
    }
    const int result = generated(IMLgenerate_WettoNormal(image, output, width, height, wetTable()));
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9961FF==>");
    return result;
}

int g3api_heavy_to_light(const unsigned char* image, unsigned char* output, int width, int height) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997101==>%d %d", width, height);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997102==>%d", g_g3_sensor_type);
    if (!served(image, output, width, height)) {
        return G3_ERR_NULL;
    }
    const int result =
        generated(IMLgenerate_WettoNormal(image, output, width, height, heavyTable()));
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9971ff==>");
    return result;
}

int g3api_super_resolution(const unsigned char* image, unsigned char* output,
                           const g3_resolution_sizes* sizes) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "996701==>");
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "996702==>%d", g_g3_sensor_type);
    // The native size is what counts here, so g3api_super_resolution_init must have filled it in.
    // The null test on sizes has to come first because the next operand reads its fields.
    if (sizes == nullptr || !served(image, output, sizes->native_width, sizes->native_height)) {
        return G3_ERR_NULL;
    }
    // Tested after the arguments, so a bad argument gives G3_ERR_NULL whatever the sensor type.
    if (g_g3_sensor_type != kSuperSensor) {
        return G3_ERR_SENSOR_NOT_SERVED;
    }
    unsigned char** resampled = enlarged(image, sizes->native_width, sizes->native_height);
    if (resampled == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    // The output must hold 151 x 38 = 5738 bytes, however small the native image was.
    const int result = generated(IMLgenerate_SuperResolution(
        resampled[0], output, kSuperWidth, kSuperHeight, Mar22_srz_e200_SRZ_table));
    G3FreeImage(resampled);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9967FF==>");
    return result;
}
