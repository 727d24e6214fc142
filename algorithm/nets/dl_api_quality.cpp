/*
 * Classifies the blocks of a grid laid over an image and condenses the classes into one score,
 * with further wrappers that run a single network. The grid functions check the block count,
 * allocate a buffer, sample or walk the blocks, fill a local block_info and free the buffer before
 * they return. The record is copied to the caller at the end, so a network refusal midway leaves
 * the caller's block_info untouched and gives a score of 0. The single-network wrappers return the
 * network's code, or a class or decision derived from its outputs.
 */
#include <algorithm>
#include <cstddef>

#include "algorithm/nets/dl_api.h"
#include "algorithm/nets/dl_block_placement.h"
#include "algorithm/nets/ml_decide.h"
#include "algorithm/nets/ml_model.h"
#include "algorithm/platform/KernelSysLib.h"

namespace {

constexpr int kBlock16 = 16 * 16;
constexpr int kBlock32 = 32 * 32;
// Lies outside the classes 0..2, so it can share the classes array with them and still mark a
// block that scoreKept must skip.
constexpr uint8_t kLeftOut = 4;
constexpr int32_t kBrightMargin = 7680;  // 30 grey levels a pixel above the average block

// The bordered 18 x 18 plane of a block, then the network's work area.
constexpr size_t kContextBytes = 22032;
constexpr int kBordered = 18;

// Requiring at least one block each way also keeps the later divisions by nx * ny defined.
bool blockCountServed(int nx, int ny, int most) {
    return nx >= 1 && ny >= 1 && nx * ny <= most;
}

void deliver(const block_info& record, block_info* info) {
    if (info != nullptr) {
        *info = record;
    }
}

// Classes 0..2 of the sampled blocks; a class-0 block much brighter than the
// average block is left out (4). False when the network refuses its table.
bool classify16(const int32_t* samples, int blocks, dl_weights table, block_info* record) {
    // The caller must ensure blocks is above 0. A mean block sum of 25600, or 100 a pixel, gives a
    // limit of 33280, or 130 a pixel.
    const int32_t limit = count_block_sum(samples, blocks * kBlock16) / blocks + kBrightMargin;
    for (int b = 0; b < blocks; ++b) {
        const int32_t* block = samples + static_cast<ptrdiff_t>(b) * kBlock16;
        int blockClass = 0;
        // A refusal ends the loop at once; the caller then drops the half-filled record.
        if (ml_vgg_inference_qty_16(block, 16, 16, table, &blockClass) < 0) {
            return false;
        }
        if (blockClass == 0 && count_block_sum(block, kBlock16) > limit) {
            blockClass = kLeftOut;
        }
        record->classes[b] = static_cast<uint8_t>(blockClass);
    }
    return true;
}

// 25 x the mean squared class of the blocks kept, and the share kept.
int scoreKept(block_info* record, int blocks) {
    int kept = 0;
    int squares = 0;
    for (int b = 0; b < blocks; ++b) {
        const int c = record->classes[b];
        if (c != kLeftOut) {
            ++kept;
            squares += c * c;
        }
    }
    // Integer division truncates, so 2 kept blocks of 3 give 66.
    record->percentage = static_cast<uint8_t>(100 * kept / blocks);
    // Classes 2, 2, 1 and one left-out block give 25 * 9 / 3 = 75; a grid of class 2 alone gives
    // 100. With no block kept the division is skipped.
    return kept != 0 ? 25 * squares / kept : 0;
}

// The class with the greatest percentage (ties to the lower class, none below
// -1) and its quality level 0..4.
struct Graded {
    int blockClass;
    int level;
};

Graded grade(const int32_t p[4]) {
    int best = 0;
    int32_t top = std::max(p[0], -1);
    // The strict comparison keeps the lower class on a tie.
    for (int k = 1; k < 4; ++k) {
        if (p[k] > top) {
            top = p[k];
            best = k;
        }
    }
    static const int kLevels[4] = {0, 1, 3, 3};
    int level = kLevels[best];
    // The limits differ in kind: class 1 rises to level 2 from 66 on, class 2 to level 4 only
    // above 60. Percentages 10, 20, 65, 5 therefore give class 2 and level 4.
    if ((best == 1 && p[1] >= 66) || (best == 2 && p[2] > 60)) {
        ++level;
    }
    return {best, level};
}

void copyBordered(const unsigned char* pixels, int width, int column, int row, int32_t* plane) {
    for (int r = 0; r < 16; ++r) {
        const unsigned char* src = pixels + static_cast<ptrdiff_t>(row + r) * width + column;
        // Skips the frame's top row and left cell, so the block's first pixel lands at index 19 of
        // the 18 x 18 plane.
        int32_t* dst = plane + (r + 1) * kBordered + 1;
        for (int c = 0; c < 16; ++c) {
            dst[c] = src[c];
        }
    }
}

// Finger-block scores: 0, 1 or 4 per block, the sum capped at 256.
int scoreFingerBlocks(const int32_t* samples, int blocks, dl_weights table, block_info* record,
                      bool* refused) {
    int score = 0;
    for (int b = 0; b < blocks; ++b) {
        const int c = ml_vgg_is_finger_block_three_type(
            samples + static_cast<ptrdiff_t>(b) * kBlock32, table);
        if (c < 0) {
            *refused = true;
            // The zero alone could be a real score, so the flag is what tells the caller to
            // withhold the record.
            return 0;
        }
        record->classes[b] = static_cast<uint8_t>(c);
        // Classes 2, 1, 0, 2 add up to 4 + 1 + 0 + 4 = 9. The cap is reached with 64 blocks of
        // class 2.
        score += c == 2 ? 4 : c;
    }
    return std::min(score, 256);
}

// Common path of the square and circular samplers. The functor fills the samples and offsets and
// returns how many blocks it wrote, and that number, not nx * ny, drives the scoring. The buffer
// has room for the full grid.
template <typename Sample>
int fingerBlocks(int nx, int ny, dl_weights table, block_info* info, Sample sample) {
    if (!blockCountServed(nx, ny, kMaxBlocks)) {
        return 0;
    }
    int32_t* samples =
        static_cast<int32_t*>(KSCAlloc(static_cast<size_t>(nx) * ny * kBlock32, sizeof(int32_t)));
    if (samples == nullptr) {
        return 0;
    }
    block_info record{};
    const int blocks = sample(samples, record.offsets);
    record.count = static_cast<uint8_t>(blocks);
    bool refused = false;
    const int score = scoreFingerBlocks(samples, blocks, table, &record, &refused);
    KSFree(samples);
    if (!refused) {
        deliver(record, info);
    }
    return score;
}

}  // namespace

// A grid outside the served range still delivers an empty record, whereas a failed allocation or a
// network refusal leaves info as it was.
int MLfinger_detect_three_type_16(const unsigned char* pixels, int width, int height, int nx,
                                  int ny, dl_weights table, block_info* info) {
    block_info record{};
    if (!blockCountServed(nx, ny, kMostCountedBlocks)) {
        deliver(record, info);
        return 0;
    }
    int32_t* samples =
        static_cast<int32_t*>(KSCAlloc(static_cast<size_t>(nx) * ny * kBlock16, sizeof(int32_t)));
    if (samples == nullptr) {
        return 0;
    }
    const block_grid grid{pixels, width, height, nx, ny, 16};
    const int blocks = ml_vgg_sample_blocks(&grid, samples, record.offsets);
    record.count = static_cast<uint8_t>(blocks);
    int score = 0;
    bool classified = true;
    // Both classify16 and scoreKept divide by the block count, so an empty sample must bypass
    // them; the record is then delivered with a score of 0.
    if (blocks > 0) {
        classified = classify16(samples, blocks, table, &record);
        score = classified ? scoreKept(&record, blocks) : 0;
    }
    KSFree(samples);
    if (classified) {
        deliver(record, info);
    }
    return score;
}

int MLfinger_detect_three_type_616_16(const unsigned char* pixels, int width, int height, int nx,
                                      int ny, dl_weights table, block_info* info) {
    if (!blockCountServed(nx, ny, kMostCountedBlocks)) {
        return 0;
    }
    int32_t* context = static_cast<int32_t*>(KSAlloc(kContextBytes));
    if (context == nullptr) {
        return 0;
    }
    int32_t* plane = context;
    // The plane takes 324 values, or 1296 bytes, which leaves 20736 bytes of the buffer for the
    // network.
    int32_t* work = context + kBordered * kBordered;
    const block_grid grid{pixels, width, height, nx, ny, 16};
    block_info record{};
    record.count = static_cast<uint8_t>(nx * ny);
    int kept = 0;
    int levels = 0;
    bool refused = false;
    const int blocks = dl_blocks::forEachBlock(
        &grid, [&](int, int) { return !refused; },
        [&](int b, int column, int row) {
            record.offsets[b] = dl_blocks::offsetOf(&grid, column, row);
            copyBordered(pixels, width, column, row, plane);
            int32_t p[4];
            if (MLqty_predict_VA616_16(plane, 16, 16, work, table, p) < 0) {
                refused = true;
                return;
            }
            const Graded g = grade(p);
            record.classes[b] = static_cast<uint8_t>(g.blockClass);
            // Class 3 adds neither to the share kept nor to the level sum, although grade gives it
            // a level.
            kept += g.blockClass != 3 ? 1 : 0;
            levels += g.blockClass != 3 ? g.level : 0;
        });
    KSFree(context);
    if (blocks == 0 || refused) {
        return 0;
    }
    record.percentage = static_cast<uint8_t>(100 * kept / (nx * ny));
    deliver(record, info);
    // Class 3 blocks still count in the divisor. Levels 4, 3 and 1 plus one class 3 block give 25
    // * 8 / 4 = 50, with 75 percent kept.
    return 25 * levels / (nx * ny);
}

int MLqty_predict_VA616_16(const int32_t* block, int width, int height, int32_t* work,
                           dl_weights table, int32_t percentages[4]) {
    return ml_vgg_inference_qty_VA616_16(block, width, height, work, table, percentages);
}

int MLqty_predict_DU528_16(const int32_t* block, int width, int height, int32_t* work,
                           dl_weights table, int32_t percentages[4]) {
    return ml_vgg_inference_qty_DU528_16(block, width, height, work, table, percentages);
}

int MLfinger_detect_three_type(const unsigned char* pixels, int width, int height, int nx, int ny,
                               dl_weights table, block_info* info) {
    return fingerBlocks(nx, ny, table, info, [&](int32_t* samples, uint16_t* offsets) {
        const block_grid grid{pixels, width, height, nx, ny, 32};
        return ml_vgg_sample_blocks(&grid, samples, offsets);
    });
}

int MLfinger_detect_three_type_circle(const unsigned char* pixels, int width, int height, int nx,
                                      int ny, int radius, dl_weights table, block_info* info) {
    // Differs from the square version in the sampler alone, which also receives the radius;
    // scoring and delivery are the same.
    return fingerBlocks(nx, ny, table, info, [&](int32_t* samples, uint16_t* offsets) {
        return ml_vgg_sample_blocks_circle(pixels, width, height, nx, ny, radius, samples, offsets);
    });
}

int ml_vgg_is_finger_block_three_type(const int32_t* samples, dl_weights table) {
    int32_t out[3];
    const int rc = ml_vgg_inference_qty(samples, out, table);
    // A negative code replaces the class, which is how scoreFingerBlocks recognises a refusal.
    return rc < 0 ? rc : ml_three_class(out);
}

int MLvgg_is_finger_block(const int32_t* samples, int32_t bias, dl_weights table) {
    int32_t out[2];
    int ignored = 0;
    const int rc = mlvgg_inference(samples, out, table, &ignored);
    // A larger bias favours the answer 1. Equal outputs give 0 with bias 0 and 1 with bias 1; a
    // negative result is the network's error, not a decision.
    return rc < 0 ? rc : (out[1] < out[0] + bias ? 1 : 0);
}

int MLvgg_inference_predict_VDM_DU528(const int32_t* plane, int width, int height,
                                      dl_weights weights, int32_t* output) {
    return ml_inference_predict_VDM_DU528(plane, width, height, weights, output);
}

// The block is passed as writable memory, unlike the const samples of the functions above, so
// callers should not count on its contents afterwards.
int ML_rn_is_finger_block(int32_t* block, int32_t bias, dl_weights weights, int* finger) {
    return ml_rn_is_finger_block(block, bias, weights, finger);
}

// The return value is the network's code; the percentages and the class come back through the
// pointers.
int ML_detect_water(const int32_t* planes, int width, int height, dl_weights weights,
                    int32_t percentages[2], int* waterClass) {
    return ml_inference_water_detect(planes, width, height, weights, percentages, waterClass);
}

int ML_detect_water_617(const int32_t* planes, int width, int height, dl_weights weights,
                        int32_t percentages[2], int* waterClass) {
    return ml_inference_water_detect_617(planes, width, height, weights, percentages, waterClass);
}
