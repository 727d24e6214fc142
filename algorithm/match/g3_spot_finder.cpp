/*
 * Learns from successive captures which cells carry lasting edges and marks the feature points
 * found there. For each capture the caller fills current, width and height, then calls
 * g3_spd_begin, g3_spd_finder and g3_spd_end in that order. Begin turns the raw image into a
 * working-size crop, the finder votes on the spot map, and end blends the crop into the mean. The
 * record carries the mean, the map and the margins between calls, and owns its images.
 * g3_spd_revoke reads only the map, so it can run after any number of captures.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "algorithm/image/g3_sys.h"
#include "algorithm/image/img_util.h"
#include "algorithm/match/g3_spot_finder.h"

// Edges that stand in the running mean of the captures and in the newest one
// alike are taken as the sensor's own; the map counts, per cell, how many recent
// captures agreed, and points on a cell that reached the limit are revoked.

namespace {

constexpr int kMaxFrames = 3;
constexpr int kMapCeiling = 4;
constexpr int kSmallestBlob = 64;
constexpr int kDilateLevel = 128;
constexpr unsigned char kEdge = 255;

// The scale is in 1/1024 and halves round away from zero: at scale 512, 3 gives (1536 + 512) >> 10
// = 2, and -3 gives (-1536 + 511) >> 10 = -2.
int scaled(int d, const g3_option* o) {
    const int64_t v = int64_t{d} * o->scale;
    return static_cast<int>((v + 511 + (v > 0 ? 1 : 0)) >> 10);
}

size_t pixels(int width, int height) {
    return width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
}

// Per pixel ((frames - 1) x averaged + current) / frames.
void runningMean(unsigned char* out, const unsigned char* averaged, const unsigned char* current,
                 size_t n, int frames) {
    // frames must be at least 1. Each pixel is read before it is written, so out may be averaged
    // itself, as in g3_spd_end. With frames 3, a mean of 90 and a new 120 give (180 + 120) / 3 =
    // 100; the fraction is dropped.
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<unsigned char>(((frames - 1) * averaged[i] + current[i]) / frames);
    }
}

// The image becomes its strongest edges (255) against 0: Scharr magnitude
// stretched to bytes, cut at the percentile of the interior.
bool keepStrongEdges(unsigned char** image, int width, int height, const g3_option* o) {
    int16_t** magnitude =
        reinterpret_cast<int16_t**>(G3CAllocTypeImage(width, height, sizeof(int16_t)));
    if (magnitude == nullptr) {
        return false;
    }
    // The image is both source and destination: the gradients go to the 16-bit buffer first, and
    // only then are the pixels overwritten. When that buffer cannot be had, the image is left as
    // it was.
    img_util::scharr_edge_detection(image, width, height, magnitude);
    img_util::normalize(magnitude, width, height, image);
    G3FreeImage(magnitude);
    int32_t hist[256] = {};
    const image_roi interior = {1, width - 1, 1, height - 1};
    img_util::get_image_histo_roi(image[0], width, height, hist, interior);
    const int t =
        img_util::get_threshold_value_histo(width - 1, height - 1, hist, 256, o->spot_percentile);
    img_util::binarize_image_th(image[0], width, height, t, 0, kEdge);
    return true;
}

// The centre of the resampled frame without its margins; the rows and columns
// at a boundary the network made up repeat their inner neighbours.
unsigned char** cropCentre(unsigned char* const* frame, int frame_width, int mx, int my, int width,
                           int height, const g3_option* o) {
    unsigned char** crop = G3AllocByteImage(width, height);
    if (crop == nullptr) {
        return nullptr;
    }
    for (int y = 0; y < height; ++y) {
        std::memcpy(crop[y], frame[0] + static_cast<size_t>(y + my) * frame_width + mx,
                    static_cast<size_t>(width));
    }
    // The repair needs an inner neighbour to copy from, hence the minimum of two rows and columns.
    if (o->boundary_net == 0 || width < 2 || height < 2) {
        return crop;
    }
    // Each axis is repaired only if it has a margin. With both, a corner ends up with the value of
    // its diagonal inner neighbour, for instance crop[0][0] with that of crop[1][1].
    if (my > 0) {
        std::memcpy(crop[0], crop[1], static_cast<size_t>(width));
        std::memcpy(crop[height - 1], crop[height - 2], static_cast<size_t>(width));
    }
    for (int y = 0; mx > 0 && y < height; ++y) {
        crop[y][0] = crop[y][1];
        crop[y][width - 1] = crop[y][width - 2];
    }
    return crop;
}

// The first capture, or one of another size than the mean, starts the mean.
void takeCrop(g3_spd_info* r, unsigned char** crop, int width, int height) {
    if (crop == nullptr) {
        return;
    }
    // The mean and the current crop must have one size, because the finder and g3_spd_end walk
    // both with the record's width and height. After a change of size, this crop counts as frame 1
    // again.
    if (r->averaged != nullptr && (width != r->averaged_width || height != r->averaged_height)) {
        G3FreeImage(r->averaged);
        r->averaged = nullptr;
        r->frames = 1;
    }
    // The record takes over the crop here. current stays null for this capture, so the finder
    // reports 0 and g3_spd_end does nothing, which keeps the crop from being counted twice.
    if (r->averaged == nullptr) {
        r->averaged = crop;
        r->averaged_width = width;
        r->averaged_height = height;
        return;
    }
    r->current = crop;
}

}  // namespace

// boundary_net packs two margins in decimal: the tens are added left and right, the units above
// and below. A value of 24 widens the image by 4 and heightens it by 8.
void calc_extend_width_height(int width, int height, const g3_option* option, int* out_width,
                              int* out_height) {
    *out_width = width + (option->boundary_net / 10) * 2;
    *out_height = height + (option->boundary_net % 10) * 2;
}

void calc_resample_width_height(int width, int height, const g3_option* option, int* out_width,
                                int* out_height) {
    *out_width = scaled(width, option);
    *out_height = scaled(height, option);
}

// The map covers the whole resampled frame, margins included, so feature points index it directly
// while crop positions need the margins added.
unsigned char** create_map_image(int width, int height, const g3_option* option, int* map_width,
                                 int* map_height) {
    int ew = 0;
    int eh = 0;
    calc_extend_width_height(width, height, option, &ew, &eh);
    calc_resample_width_height(ew, eh, option, map_width, map_height);
    return G3CAllocByteImage(*map_width, *map_height);
}

// The caller frees the result. On an early null return the offsets are not written, so they should
// be set beforehand. Rows are read from image[0] as one block without padding.
unsigned char** scaling_image(const unsigned char* const* image, int width, int height,
                              const g3_option* option, int* offset_x, int* offset_y) {
    int ew = 0;
    int eh = 0;
    calc_extend_width_height(width, height, option, &ew, &eh);
    unsigned char** frame = G3CAllocByteImage(ew, eh);
    if (frame == nullptr || pixels(width, height) == 0) {
        G3FreeImage(frame);
        return nullptr;
    }
    const int ox = (ew - width) >> 1;
    const int oy = (eh - height) >> 1;
    for (int y = 0; y < height; ++y) {
        std::memcpy(frame[y + oy] + ox, image[0] + static_cast<size_t>(y) * width,
                    static_cast<size_t>(width));
    }
    int rw = 0;
    int rh = 0;
    calc_resample_width_height(ew, eh, option, &rw, &rh);
    unsigned char** resampled = img_util::resample_image(frame[0], ew, eh, rw, rh);
    G3FreeImage(frame);
    *offset_x = scaled(ox, option);
    *offset_y = scaled(oy, option);
    return resampled;
}

// Only an active record's old map is freed, so active must be zero before the first call. The
// mean, the current image and the frame count are left alone and must start out cleared too.
int g3_spd_info_init(g3_spd_info* record, int width, int height, const g3_option* option) {
    if (record->active != 0) {
        G3FreeImage(record->spot_map);
    }
    record->spot_map =
        create_map_image(width, height, option, &record->map_width, &record->map_height);
    record->share = 0;
    record->active = record->spot_map != nullptr ? 1 : 0;
    return record->spot_map != nullptr ? 0 : -1;
}

// The images go; so do the frames they held.
void g3_spd_info_uninit(g3_spd_info* record) {
    G3FreeImage(record->averaged);
    G3FreeImage(record->current);
    G3FreeImage(record->spot_map);
    record->averaged = nullptr;
    record->current = nullptr;
    record->spot_map = nullptr;
    record->frames = 0;
    record->active = 0;
    record->share = 0;
}

// The raw capture is freed here and width and height change their meaning, so the caller has to
// set all three again for the next capture.
void g3_spd_begin(g3_spd_info* record, const g3_option* option) {
    if (record->active == 0 || record->current == nullptr) {
        return;
    }
    int mx = 0;
    int my = 0;
    unsigned char** frame =
        scaling_image(record->current, record->width, record->height, option, &mx, &my);
    G3FreeImage(record->current);
    record->current = nullptr;
    int fw = 0;
    int fh = 0;
    int ew = 0;
    int eh = 0;
    // The frame size comes from the raw width and height and must be computed before they are
    // replaced below.
    calc_extend_width_height(record->width, record->height, option, &ew, &eh);
    calc_resample_width_height(ew, eh, option, &fw, &fh);
    record->margin_x = mx;
    record->margin_y = my;
    // Subtracting the margins is not the same as scaling the raw width. With scale 512, width 101
    // and a margin of 1, the frame is scaled(103) = 52 and the margin 1, which leaves 50, while
    // scaled(101) is 51. The subtraction keeps the crop inside the frame.
    record->width = fw - 2 * mx;
    record->height = fh - 2 * my;
    unsigned char** crop = nullptr;
    if (frame != nullptr && record->width > 0 && record->height > 0) {
        crop = cropCentre(frame, fw, mx, my, record->width, record->height, option);
    }
    G3FreeImage(frame);
    // The count grows 1, 2, 3 and then stays, so older captures fade from the mean instead of
    // fixing it for good.
    record->frames =
        static_cast<uint8_t>(record->frames < kMaxFrames ? record->frames + 1 : kMaxFrames);
    takeCrop(record, crop, record->width, record->height);
}

int g3_spd_finder(g3_spd_info* record, const g3_option* option) {
    if (record->averaged == nullptr || record->current == nullptr) {
        return 0;
    }
    const int w = record->width;
    const int h = record->height;
    unsigned char** a = G3AllocByteImage(w, h);
    unsigned char** b = g3_clone_image(record->averaged, w, h);
    unsigned char** spare = G3AllocByteImage(w, h);
    int result = -1;
    if (a != nullptr && b != nullptr && spare != nullptr) {
        // a becomes the mean with the new capture blended in, b is the mean without it. The stored
        // mean is not changed here; that is left to g3_spd_end, so that b still shows the earlier
        // captures alone.
        runningMean(a[0], record->averaged[0], record->current[0], pixels(w, h), record->frames);
        if (keepStrongEdges(a, w, h, option) && keepStrongEdges(b, w, h, option)) {
            for (size_t i = 0; i < pixels(w, h); ++i) {
                // Both images hold only 0 and 255, so the AND keeps the edges present in both.
                a[0][i] = static_cast<unsigned char>(a[0][i] & b[0][i]);
            }
            img_util::blob_img_filter(a[0], w, h, kSmallestBlob, 0);
            // The two passes swap buffers, which leaves the final result in a.
            img_util::dilated_3x3(a[0], spare[0], w, h, kDilateLevel);
            img_util::dilated_3x3(spare[0], a[0], w, h, kDilateLevel);
            add_to_spd_map(record, a, w, h);
            result = 1;
        }
    }
    G3FreeImage(a);
    G3FreeImage(b);
    G3FreeImage(spare);
    return result;
}

void g3_spd_end(g3_spd_info* record) {
    if (record->active == 0 || record->current == nullptr) {
        return;
    }
    if (record->averaged != nullptr) {
        runningMean(record->averaged[0], record->averaged[0], record->current[0],
                    pixels(record->width, record->height), record->frames);
    }
    G3FreeImage(record->current);
    record->current = nullptr;
}

void add_to_spd_map(g3_spd_info* record, const unsigned char* const* edges, int width, int height) {
    for (int y = 0; record->spot_map != nullptr && y < height; ++y) {
        // Edges are in crop coordinates; the margins move them to map coordinates.
        const int row = y + record->margin_y;
        for (int x = 0; x < width; ++x) {
            const int col = x + record->margin_x;
            if (row < 0 || row >= record->map_height || col < 0 || col >= record->map_width) {
                continue;
            }
            // A cell moves one step per capture and stays within 0 to 4, so a lasting edge is
            // learnt gradually and a vanished one is forgotten at the same pace.
            unsigned char& cell = record->spot_map[row][col];
            if (edges[y][x] != 0) {
                cell = static_cast<unsigned char>(cell < kMapCeiling ? cell + 1 : kMapCeiling);
            } else {
                cell = static_cast<unsigned char>(cell > 0 ? cell - 1 : 0);
            }
        }
    }
}

// Points off the map are left as they are.
void g3_spd_revoke(g3_spd_info* record, g3_features* set, const g3_option* option) {
    if (record->active == 0 || set == nullptr) {
        return;
    }
    int revoked = 0;
    for (int i = 0; i < set->point_count; ++i) {
        g3_feature_point& p = set->points[i];
        // With a limit of 3, a cell at 0 needs three edge captures in a row, and one capture
        // without an edge lowers it to 2 again. A limit above 4 is never reached.
        if (p.y >= 0 && p.y < record->map_height && p.x >= 0 && p.x < record->map_width &&
            record->spot_map[p.y][p.x] >= option->fixed_pattern_distance) {
            // The point is only marked, so point_count and the indices stay as they were.
            p.angle = -1;
            ++revoked;
        }
    }
    // Whole percent, rounded down: 3 of 40 points give 7.
    record->share = set->point_count > 0 ? revoked * 100 / set->point_count : 0;
}
