/*
 * Estimates how much of an image a finger covers, in per cent, by two separate routes. One slides
 * a 16 x 16 block over the image and has a small network accept or reject each block. The other
 * gives a whole 120 x 25 image to a network that returns a single score. Both convert the pixels
 * to 32-bit values in temporary memory first.
 */
#include <algorithm>
#include <cstdint>

#include "algorithm/id/id_detect_log.h"
#include "algorithm/id/id_image_type.h"
#include "algorithm/id/id_pixel_fix.h"
#include "algorithm/id/id_work.h"
#include "algorithm/nets/dl_api.h"
#include "algorithm/weights/ml_weight_tables.h"

namespace idsys {

namespace {

constexpr int kBlock = 16;
constexpr int kDU528Width = 120;
constexpr int kDU528Height = 25;
constexpr int kDU528Pixels = kDU528Width * kDU528Height;
constexpr int32_t kNetworkFull = 1000;  // the network's score for a fully covered image

const dl_weights kZA613Table{VGG_WEIGHT_ZA613_VDM, VGG_WEIGHT_ZA613_VDM_values};

}  // namespace

// The caller releases the block with KSFree and must keep it inside the image, since neither x, y
// nor the height is checked here.
int32_t* sample_block(const unsigned char* img, int stride, int /*height*/, int x, int y) {
    auto* block = static_cast<int32_t*>(KSAlloc(kBlock * kBlock * sizeof(int32_t)));
    if (block == nullptr || img == nullptr) {
        KSFree(block);
        return nullptr;
    }
    for (int r = 0; r < kBlock; ++r) {
        const unsigned char* row = img + static_cast<ptrdiff_t>(y + r) * stride + x;
        std::copy(row, row + kBlock, block + r * kBlock);
    }
    return block;
}

int IP613_check_vdm_coverage(const unsigned char* img, int width, int height, int stepX,
                             int stepY) {
    if (img == nullptr || !detail::imageUsable(width, height) || width < kBlock ||
        height < kBlock || stepX < 1 || stepY < 1) {
        return 0;
    }
    int accepted = 0;
    // The strict bound keeps the last block inside the image; a side of exactly 16 pixels gives no
    // position at all, and the result is 0.
    for (int y = 1; y < height - kBlock; y += stepY) {
        for (int x = 2; x < width - kBlock; x += stepX) {
            int32_t* block = sample_block(img, width, height, x, y);
            // A block that could not be allocated counts as not accepted.
            if (block != nullptr && MLvgg_is_finger_block(block, 0, kZA613Table) > 0) {
                ++accepted;
            }
            KSFree(block);
        }
    }
    // Counted from offset 0 with both ends included, so the divisor is at least 1 and never below
    // the number of blocks visited, which keeps the result within 0..100.
    const int positions = ((height - kBlock) / stepY + 1) * ((width - kBlock) / stepX + 1);
    return accepted * 100 / positions;
}

int IPml_vdm_DU528(const unsigned char* img, int width, int height, dl_weights table,
                   unsigned int* coverage) {
    ID_DETECT_LOG(ALGO_LOG_TRACE, "IPml_vdm_DU528==>start");
    // Four weights are the minimum because the log line below reads the first four.
    if (img == nullptr || width != kDU528Width || height != kDU528Height ||
        table.values == nullptr || table.count < 4 || coverage == nullptr) {
        return ID_ERR_TEST_FAILED;
    }
    ID_DETECT_LOG(ALGO_LOG_TRACE, "IPml_vdm_DU528==>wgt %d %d %d %d", dl_weight(table, 0),
                  dl_weight(table, 1), dl_weight(table, 2), dl_weight(table, 3));
    int rc = ID_ERR_NO_IMAGE;
    IdWorkArray<int32_t> plane(kDU528Pixels);
    if (plane) {
        for (int i = 0; i < kDU528Pixels; ++i) {
            // Brings a byte to 0..1016: 128 becomes 510 and 255 becomes 1016.
            plane[i] = (img[i] * 255) >> 6;
        }
        int32_t s = 0;
        rc =
            MLvgg_inference_predict_VDM_DU528(plane.get(), kDU528Width, kDU528Height, table, &s) < 0
                ? ID_ERR_TEST_FAILED
                : 0;
        // The caller's coverage is written only on success. A score of 734 gives 73 per cent, and
        // scores outside 0..1000 are clamped first.
        if (rc == 0) {
            const unsigned int percent =
                static_cast<unsigned int>(std::clamp(s, 0, kNetworkFull)) / 10;
            ID_DETECT_LOG(ALGO_LOG_TRACE, "IPml_vdm_DU528==>coverage %u", percent);
            *coverage = percent;
        }
    }
    ID_DETECT_LOG(ALGO_LOG_TRACE, "IPml_vdm_DU528==>end");
    return rc;
}

}  // namespace idsys
