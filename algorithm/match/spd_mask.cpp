/*
 * Keeps a small counter per pixel for places where edges persist from capture to capture, and
 * turns the counters into a 0/255 mask. A capture passes through three calls on one spd_mask_info:
 * spd_mask_begin resamples state->raw into the processed frame, the finder compares that frame
 * with the running average and moves the counters, and spd_mask_end merges it into the average.
 * The finder has to run before spd_mask_end, which gives up new_frame. The first capture only
 * becomes the average, so detection starts with the second.
 */
#include "algorithm/match/spd_mask.h"

#include <cstdlib>
#include <cstring>

#include "algorithm/image/g3_sys.h"
#include "algorithm/image/img_util.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_fixed_point.h"

namespace {

constexpr int kBlock = 11;
constexpr int kBrightMean = 238;
// 605 is 5 x 121, so an 11 x 11 block counts as flat while its mean absolute deviation is below 5.
constexpr int kFlatDeviationSum = 605;
constexpr int kEmptyPercent = 96;
constexpr int kMinBlob = 64;
constexpr int kDilateFrom = 128;
constexpr int kRestartCount = 64;

int scaled(int scale, int n) {
    // The product is formed in 64 bits so that it cannot wrap before it is rounded.
    return static_cast<int>(g3_round_q10(static_cast<int64_t>(scale) * n));
}

size_t area(int width, int height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height);
}

// ((n - 1) f + a) / n for the first captures, then the newest weighs a little
// over half.
void blend(const unsigned char* average, const unsigned char* frame, unsigned char* out,
           size_t count, int n) {
    // The two weights add up to n, which keeps the result within 0..255. For n = 3, 4 and 5 the
    // new frame gets 2, 3 and 3 parts: with n = 5, an average of 100 and a frame of 200 give (2 x
    // 100 + 3 x 200) / 5 = 160. n must be at least 1.
    const int k = n < 3 ? n - 1 : n / 2 + 1;
    const int a_weight = n < 3 ? 1 : n - k;
    for (size_t i = 0; i < count; ++i) {
        // Each average pixel is read before its output is written, so spd_mask_end can pass the
        // average as both input and output.
        out[i] = static_cast<unsigned char>((a_weight * average[i] + k * frame[i]) / n);
    }
}

void releaseBuffers(spd_mask_info* s) {
    KSFree(s->counters);
    G3FreeImage(s->mask_image);
    s->counters = nullptr;
    s->mask_image = nullptr;
}

// The capture centred on the extended canvas, resampled to the mask size.
unsigned char** resampledCanvas(const spd_mask_info* s, int t, int u) {
    const int canvas_w = s->raw_width + 2 * t;
    const int canvas_h = s->raw_height + 2 * u;
    unsigned char** canvas = G3CAllocByteImage(canvas_w, canvas_h);
    if (canvas == nullptr) {
        return nullptr;
    }
    for (int y = 0; y < s->raw_height; ++y) {
        std::memcpy(canvas[y + u] + t, s->raw + area(s->raw_width, y), s->raw_width);
    }
    unsigned char** resampled =
        img_util::resample_image(canvas[0], canvas_w, canvas_h, s->mask_width, s->mask_height);
    G3FreeImage(canvas);
    return resampled;
}

// The synthetic border leaves its outermost row and column unlike the image.
void repeatEdges(unsigned char* frame, int width, int height, int border_columns, int border_rows) {
    if (border_rows > 0 && height >= 2) {
        // Rows are copied before columns, so with both borders present a corner ends up with the
        // value of its inner diagonal neighbour.
        std::memcpy(frame, frame + width, width);
        std::memcpy(frame + area(width, height - 1), frame + area(width, height - 2), width);
    }
    if (border_columns > 0 && width >= 2) {
        for (int y = 0; y < height; ++y) {
            unsigned char* row = frame + area(width, y);
            row[0] = row[1];
            row[width - 1] = row[width - 2];
        }
    }
}

int digitTens(int code) {
    // Code 12 gives 1 column on either side and, through digitUnits, 2 rows above and below.
    // Hundreds and higher digits are ignored.
    return code < 1 ? 0 : (code / 10) % 10;
}

int digitUnits(int code) {
    return code < 1 ? 0 : code % 10;
}

bool flatBright(const unsigned char* image, int width, int top, int left) {
    int sum = 0;
    for (int y = 0; y < kBlock; ++y) {
        for (int x = 0; x < kBlock; ++x) {
            sum += image[area(width, top + y) + left + x];
        }
    }
    // The mean is truncated, so a block passes only from a pixel sum of 239 x 121 = 28919 upwards.
    const int mean = sum / (kBlock * kBlock);
    if (mean <= kBrightMean) {
        return false;
    }
    int deviation = 0;
    for (int y = 0; y < kBlock; ++y) {
        for (int x = 0; x < kBlock; ++x) {
            deviation += std::abs(image[area(width, top + y) + left + x] - mean);
        }
    }
    return deviation < kFlatDeviationSum;
}

// Edges of `source` stretched to 0..255 and cut at the option's percentile over
// the inner region.
void edgeMask(int16_t* const* edges, unsigned char* const* plane, int width, int height,
              int percentile) {
    // The old content of `plane` is lost here, so a caller must have taken its gradients from it
    // beforehand.
    img_util::normalize(edges, width, height, plane);
    int32_t hist[256] = {};
    img_util::get_image_histo_roi(plane[0], width, height, hist, {1, width - 1, 1, height - 1});
    const int threshold =
        img_util::get_threshold_value_histo(width - 1, height - 1, hist, 256, percentile);
    img_util::binarize_image_th(plane[0], width, height, threshold, 0, 255);
}

void updateCounters(spd_mask_info* s, const unsigned char* spots) {
    for (int y = 0; y < s->height; ++y) {
        // The spots have the frame's size and the counters the larger mask's, hence the shift by
        // the border. Border cells are not touched here.
        unsigned char* row = s->counters + area(s->mask_width, s->border_rows + y);
        for (int x = 0; x < s->width; ++x) {
            unsigned char& c = row[s->border_columns + x];
            if (spots[area(s->width, y) + x] != 0) {
                // The count stops at both ends: a pixel marked in seven captures in a row stands
                // at 5, and five unmarked ones bring it back to 0.
                c = c < SPD_MAX_COUNTER ? c + 1 : c;
            } else {
                c = c > 0 ? c - 1 : 0;
            }
        }
    }
}

void rebuildMask(spd_mask_info* s) {
    const size_t count = area(s->mask_width, s->mask_height);
    for (size_t i = 0; i < count; ++i) {
        s->mask_image[0][i] = s->counters[i] != 0 ? 255 : 0;
    }
}

// Steps of the detection after the empty test: the stable edges of blend and
// average, cleaned and widened, counted into the map.
int detect(spd_mask_info* s, unsigned char** a, unsigned char** b, const g3_option* option) {
    const int w = s->width;
    const int h = s->height;
    int16_t** edges = reinterpret_cast<int16_t**>(G3CAllocTypeImage(w, h, sizeof(int16_t)));
    // Leaving here keeps the counters and the mask as they were.
    if (edges == nullptr) {
        return SPD_NO_MEMORY;
    }
    img_util::scharr_edge_detection(a, w, h, edges);
    edgeMask(edges, a, w, h, option->spot_percentile);
    // One edge buffer serves both passes, so the gradients of the blend are cleared before those
    // of the average go in.
    std::memset(edges[0], 0, area(w, h) * sizeof(int16_t));
    img_util::scharr_edge_detection_1d(s->average, w, h, edges);
    edgeMask(edges, b, w, h, option->spot_percentile);
    G3FreeImage(edges);
    const size_t count = area(w, h);
    for (size_t i = 0; i < count; ++i) {
        // Both planes hold only 0 or 255 by now, so a pixel survives only if it is an edge in the
        // blend and in the average.
        a[0][i] &= b[0][i];
    }
    img_util::blob_img_filter(a[0], w, h, kMinBlob, 0);
    // The second pass also brings the result back into a, which updateCounters reads.
    img_util::dilated_3x3(a[0], b[0], w, h, kDilateFrom);
    img_util::dilated_3x3(b[0], a[0], w, h, kDilateFrom);
    updateCounters(s, a[0]);
    rebuildMask(s);
    return SPD_OK;
}

}  // namespace

spd_mask_geometry spd_mask_geometry_of(int width, int height, const g3_option* option) {
    const int t = digitTens(option->boundary_net);
    const int u = digitUnits(option->boundary_net);
    spd_mask_geometry g{};
    g.mask_width = scaled(option->scale, width + 2 * t);
    g.mask_height = scaled(option->scale, height + 2 * u);
    g.border_columns = scaled(option->scale, t);
    g.border_rows = scaled(option->scale, u);
    // The frame is what remains of the rounded mask size, not a rounding of its own, so frame plus
    // two borders always equals the mask and the shifted copies stay inside it.
    g.frame_width = g.mask_width - 2 * g.border_columns;
    g.frame_height = g.mask_height - 2 * g.border_rows;
    return g;
}

// The call to spd_mask_info_uninit reads state->initialised, so a state used for the first time
// must arrive with that field at 0.
int spd_mask_info_init(spd_mask_info* state, int width, int height, const g3_option* option) {
    // A state sized afresh keeps nothing of the frames it had.
    spd_mask_info_uninit(state);
    const spd_mask_geometry g = spd_mask_geometry_of(width, height, option);
    state->raw_width = width;
    state->raw_height = height;
    state->width = g.frame_width;
    state->height = g.frame_height;
    state->border_columns = g.border_columns;
    state->border_rows = g.border_rows;
    state->mask_width = g.mask_width;
    state->mask_height = g.mask_height;
    state->average = nullptr;
    state->new_frame = nullptr;
    state->raw = nullptr;
    state->frame_count = 0;
    state->counters = static_cast<unsigned char*>(KSCAlloc(area(g.mask_width, g.mask_height), 1));
    state->mask_image = G3CAllocByteImage(g.mask_width, g.mask_height);
    if (state->counters == nullptr || state->mask_image == nullptr) {
        releaseBuffers(state);
        state->initialised = 0;
        return SPD_NO_MEMORY;
    }
    state->initialised = 1;
    return SPD_OK;
}

void spd_mask_info_uninit(spd_mask_info* state) {
    if (state->initialised == 0) {
        return;
    }
    KSFree(state->new_frame);
    KSFree(state->average);
    state->new_frame = nullptr;
    state->average = nullptr;
    // The raw capture belongs to the caller, so it is forgotten, not freed.
    state->raw = nullptr;
    releaseBuffers(state);
    state->initialised = 0;
}

int spd_mask_begin(spd_mask_info* state, const g3_option* option) {
    if (state->initialised == 0 || state->raw == nullptr) {
        return SPD_NOT_READY;
    }
    // The border digits come from the option again while the sizes come from the state, so the
    // option must carry the same boundary code as at spd_mask_info_init.
    const int t = digitTens(option->boundary_net);
    const int u = digitUnits(option->boundary_net);
    unsigned char** resampled = resampledCanvas(state, t, u);
    // Dropped on success and failure alike: each call needs raw to be set anew.
    state->raw = nullptr;
    if (resampled == nullptr) {
        return SPD_NO_MEMORY;
    }
    unsigned char* frame = static_cast<unsigned char*>(KSAlloc(area(state->width, state->height)));
    if (frame == nullptr) {
        G3FreeImage(resampled);
        return SPD_NO_MEMORY;
    }
    for (int y = 0; y < state->height; ++y) {
        std::memcpy(frame + area(state->width, y),
                    resampled[state->border_rows + y] + state->border_columns, state->width);
    }
    G3FreeImage(resampled);
    if (option->boundary_net != 0) {
        repeatEdges(frame, state->width, state->height, state->border_columns, state->border_rows);
    }
    // Counts the new capture before it is blended, so the n given to blend includes it. The count
    // stays at 5 from then on.
    state->frame_count += state->frame_count <= SPD_MAX_COUNTER - 1 ? 1 : 0;
    if (state->average == nullptr) {
        state->average = frame;
    } else {
        state->new_frame = frame;
    }
    return SPD_OK;
}

int spd_mask_finder(spd_mask_info* state, const g3_option* option) {
    return spd_mask_finder_v1(state, option, nullptr);
}

int spd_mask_finder_v1(spd_mask_info* state, const g3_option* option, unsigned char** blended) {
    if (state->average == nullptr) {
        return SPD_NOT_READY;
    }
    if (state->new_frame == nullptr) {
        return SPD_OK;
    }
    const int w = state->width;
    const int h = state->height;
    unsigned char** planes = G3AllocByteImage(w, 2 * h);
    if (planes == nullptr) {
        return SPD_NO_MEMORY;
    }
    unsigned char** a = planes;
    unsigned char** b = planes + h;
    blend(state->average, state->new_frame, a[0], area(w, h), state->frame_count);
    // The copy is taken before detect turns this plane into an edge mask. If its allocation fails,
    // *blended is null and detection still goes on; the early returns above leave *blended
    // unwritten.
    if (blended != nullptr) {
        *blended = static_cast<unsigned char*>(KSAlloc(area(w, h)));
        if (*blended != nullptr) {
            std::memcpy(*blended, a[0], area(w, h));
        }
    }
    std::memcpy(b[0], state->new_frame, area(w, h));
    int result = SPD_OK;
    // An empty capture skips detect; process_empty has then already lowered the counters.
    if (process_empty(b[0], w, h, state) != 0) {
        result = detect(state, a, b, option);
    }
    G3FreeImage(planes);
    return result;
}

void spd_mask_end(spd_mask_info* state) {
    if (state->new_frame == nullptr) {
        return;
    }
    const size_t count = area(state->mask_width, state->mask_height);
    size_t marked = 0;
    for (size_t i = 0; i < count; ++i) {
        marked += state->counters[i] != 0 ? 1 : 0;
    }
    // With more than 64 marked cells the average carries on. With 64 or fewer it is replaced by
    // the new frame, whose buffer changes owner without a copy, and the count restarts at 1.
    if (marked > kRestartCount) {
        blend(state->average, state->new_frame, state->average, area(state->width, state->height),
              state->frame_count);
        KSFree(state->new_frame);
    } else {
        KSFree(state->average);
        state->average = state->new_frame;
        state->frame_count = 1;
    }
    state->new_frame = nullptr;
}

int calc_block_data_range(const unsigned char* image, int width, int height) {
    // Taking off 5 first keeps a margin: a width of 60 gives 5 blocks over 55 pixels, starting at
    // column 2. Below 16 pixels no block fits.
    const int across = (width - 5) / kBlock;
    const int down = (height - 5) / kBlock;
    if (across < 1 || down < 1) {
        return 0;
    }
    const int top = (height - kBlock * down) / 2;
    const int left = (width - kBlock * across) / 2;
    int counted = 0;
    for (int by = 0; by < down; ++by) {
        for (int bx = 0; bx < across; ++bx) {
            counted += flatBright(image, width, top + by * kBlock, left + bx * kBlock) ? 1 : 0;
        }
    }
    return counted * 100 / (across * down);
}

int process_empty(const unsigned char* image, int width, int height, spd_mask_info* state) {
    // With 25 blocks, 24 flat ones give 96 and the capture is empty; 23 give 92 and it is not. An
    // image too small for a block yields 0 and so counts as a finger.
    if (calc_block_data_range(image, width, height) < kEmptyPercent) {
        return 1;
    }
    const size_t count = area(state->mask_width, state->mask_height);
    for (size_t i = 0; i < count; ++i) {
        // Unlike updateCounters, this lowers the whole map, border cells included.
        state->counters[i] -= state->counters[i] != 0 ? 1 : 0;
    }
    return 0;
}
