/*
 * Manages one global spot mask state from creation to release. g3api_init_spd builds it for one
 * capture size, g3api_get_spd_mask folds a capture into it in the steps begin, find and end,
 * g3api_set_spd_mask overwrites its bytes, and g3api_uninit_spd releases it. Creating the mask and
 * folding need the option record g_opt as well.
 */
#include "algorithm/api/g3api_spd.h"

#include <cstring>

#include "algorithm/api/g3api_state.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"

spd_mask_info* g_spd_info = nullptr;

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";
// The processed frame must hold one 11 x 11 block with its margins.
constexpr int kMinFrame = 16;
// Larger captures than any sensor gives are refused before sizes are multiplied.
constexpr int kMaxSide = 4096;

bool sizeServed(int width, int height) {
    // The side limits come first, so the geometry is worked out just for sizes from 1 to 4096.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        return false;
    }
    const spd_mask_geometry g = spd_mask_geometry_of(width, height, g_opt);
    return g.frame_width >= kMinFrame && g.frame_height >= kMinFrame;
}

// Used when a fold fails: it frees the half-used frame and forgets the caller's image, so the
// state keeps no pointer to either.
void dropCapture(spd_mask_info* s) {
    KSFree(s->new_frame);
    s->new_frame = nullptr;
    s->raw = nullptr;
}

}  // namespace

int g3api_init_spd(int width, int height) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "998001==>%d %d", width, height);
    if (g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    // This test precedes the size check, so a second call with another size returns 0 and leaves
    // the mask at its first size.
    if (g_spd_info != nullptr) {
        return G3_OK;
    }
    if (!sizeServed(width, height)) {
        return G3_ERR_ARGUMENT;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "998002==>");
    spd_mask_info* state = static_cast<spd_mask_info*>(KSCAlloc(1, sizeof(spd_mask_info)));
    if (state == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "998003==>Fail");
        return G3_ERR_BUFFER_MEMORY;
    }
    const int made = spd_mask_info_init(state, width, height, g_opt);
    if (made != SPD_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "998004==>%d", made);
        KSFree(state);
        return made;
    }
    // Published last, after the buffers exist, so a failed start leaves the global null and a
    // later call can try again.
    g_spd_info = state;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9980FF==>");
    return G3_OK;
}

void g3api_uninit_spd() {
    if (g_spd_info != nullptr) {
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "998101==>");
        spd_mask_info_uninit(g_spd_info);
        KSFree(g_spd_info);
        // Cleared so that a repeated call skips the release and g3api_init_spd can build a new
        // state.
        g_spd_info = nullptr;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9981FF==>");
}

unsigned char* g3api_get_spd_mask(const unsigned char* image, int width, int height,
                                  int* mask_width, int* mask_height) {
    if (image == nullptr || mask_width == nullptr || mask_height == nullptr) {
        return nullptr;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "998201==>%d %d", width, height);
    spd_mask_info* s = g_spd_info;
    // The state was built for one raw size, so a capture must match it in both sides.
    if (s == nullptr || g_opt == nullptr || width != s->raw_width || height != s->raw_height) {
        return nullptr;
    }
    // The state borrows the caller's image here; no copy is made at this point.
    s->raw = image;
    const int begun = spd_mask_begin(s, g_opt);
    if (begun != SPD_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "998202==>%d", begun);
        dropCapture(s);
        return nullptr;
    }
    const int found = spd_mask_finder(s, g_opt);
    if (found != SPD_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "998203==>%d", found);
        dropCapture(s);
        return nullptr;
    }
    spd_mask_end(s);
    *mask_width = s->mask_width;
    *mask_height = s->mask_height;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9982FF==>%d %d", s->mask_width, s->mask_height);
    return s->mask_image[0];
}

int g3api_set_spd_mask(const unsigned char* mask, int width, int height) {
    if (mask == nullptr) {
        return G3_ERR_NULL;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "998301==>%d %d", width, height);
    const spd_mask_info* s = g_spd_info;
    if (s == nullptr) {
        return G3_ERR_STATE;
    }
    // The products are taken in 64 bits: 65536 x 65536 would not fit in 32 and could slip under
    // the limit.
    if (width < 1 || height < 1 ||
        static_cast<int64_t>(width) * height >
            static_cast<int64_t>(s->mask_width) * s->mask_height) {
        return G3_ERR_LENGTH;
    }
    std::memcpy(s->mask_image[0], mask, static_cast<size_t>(width) * static_cast<size_t>(height));
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9983FF==>");
    return G3_OK;
}
