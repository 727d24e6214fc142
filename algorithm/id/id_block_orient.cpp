/*
 * Analyses an image in blocks of 16 x 16 pixels. IDComputeBlockedOrientImage slides a window of
 * three block rows down the image and writes an orientation and a coherence byte per block.
 * IDComputeBlockedBadArea turns such coherence bytes into a mask, where 255 marks a block with too
 * little coherence around it. IDcount_avg_delta leaves out the blocks marked that way when it
 * averages brightness.
 */
#include <algorithm>
#include <cstdint>

#include "algorithm/id/id_gradient.h"
#include "algorithm/id/id_window.h"
#include "algorithm/id/idsys.h"
#include "algorithm/platform/KernelSysLib.h"

namespace idsys {

namespace {

using detail::Moments;
using detail::Moments64;

constexpr int kBlock = 16;
// Pixels of a full 3 x 3-block window, the divisor of the means everywhere, and
// that count times 36 for the coherence's energies. Both divisions add half the
// pixel count, not half the divisor.
constexpr int64_t kWindowPixels = 9 * kBlock * kBlock;
constexpr int64_t kEnergyDivisor = 36 * kWindowPixels;

int energy(int64_t sum) {
    // The divisor is 82944 but only 1152 is added, so a positive sum reaches 1 from 81792 on.
    return static_cast<int>((sum + kWindowPixels / 2) / kEnergyDivisor);
}

// Each block's moment sums over its pixels of block row by; the image's outer
// frame is never a centre (its moments are 0 or its rows are skipped).
void blockRowSums(const unsigned char* const* img, int width, int height, int across, int by,
                  Moments<int32_t>* row, Moments64* sums) {
    // The ring slot still holds the sums of an earlier block row.
    std::fill(sums, sums + across, Moments64{0, 0, 0});
    // A gradient needs a row above and a row below, so the first and last image rows are left out.
    const int end = std::min(kBlock * by + kBlock, height - 1);
    for (int y = std::max(1, kBlock * by); y < end; ++y) {
        detail::gradientMomentsRow(img[y - 1], img[y], img[y + 1], width, row);
        for (int bx = 0; bx < across; ++bx) {
            // Sixteen entries are read per block, which stays inside the row because the caller
            // limits across to width / 16.
            const Moments<int32_t>* m = row + kBlock * bx;
            Moments64 s = sums[bx];
            for (int i = 0; i < kBlock; ++i) {
                s.xx += m[i].xx;
                s.yy += m[i].yy;
                s.xy += m[i].xy;
            }
            sums[bx] = s;
        }
    }
}

// Orientation and coherence bytes of one block row from the column sums of its
// 3-block-row window.
void emitBlockRow(const Moments64* column, int across, unsigned char* orient,
                  unsigned char* coherence, int minEnergy) {
    for (int bx = 0; bx < across; ++bx) {
        // The column sums already cover the rows, so adding the left and right neighbours
        // completes the 3 x 3 blocks. At the image edge fewer blocks contribute under the same
        // divisor, for instance 4 of 9 in a corner, which makes the means and energies there
        // smaller.
        Moments64 w = column[bx];
        if (bx > 0) {
            w += column[bx - 1];
        }
        if (bx + 1 < across) {
            w += column[bx + 1];
        }
        orient[bx] = static_cast<unsigned char>(IDQuantizeOrient(
            detail::roundedMean(w.xx, kWindowPixels), detail::roundedMean(w.yy, kWindowPixels),
            detail::roundedMean(w.xy, kWindowPixels)));
        const int r = IDSquaredCoherence(energy(w.xx), energy(w.yy), energy(w.xy), minEnergy);
        // 255 squared is 65025, so from there on the byte is 255 without taking a root.
        coherence[bx] = static_cast<unsigned char>(r > 65024 ? 255 : IDsqrt_2e8(r));
    }
}

// Scratch memory for one run. It has no destructor, so release must be called on every path, also
// when ok fails after a partial allocation.
struct BlockWork {
    Moments<int32_t>* row;
    Moments64* ring;    // three block rows
    Moments64* column;  // their sum
    bool ok() const { return row != nullptr && ring != nullptr && column != nullptr; }
    void release() const {
        KSFree(row);
        KSFree(ring);
        KSFree(column);
    }
};

void addRow(Moments64* column, const Moments64* sums, int across, int sign) {
    for (int bx = 0; bx < across; ++bx) {
        if (sign > 0) {
            column[bx] += sums[bx];
        } else {
            column[bx] -= sums[bx];
        }
    }
}

}  // namespace

void IDComputeBlockedOrientImage(int width, int height, const unsigned char* const* img, int across,
                                 int down, unsigned char* const* orient,
                                 unsigned char* const* coherence, uint8_t minEnergy) {
    // On unusable arguments, as on a failed allocation, the output arrays are left unwritten. Only
    // whole blocks can be asked for.
    if (img == nullptr || orient == nullptr || coherence == nullptr ||
        !detail::imageUsable(width, height) || across < 1 || down < 1 || across > width / kBlock ||
        down > height / kBlock) {
        return;
    }
    const size_t n = static_cast<size_t>(across);
    const BlockWork work{static_cast<Moments<int32_t>*>(
                             KSCAlloc(static_cast<size_t>(width), sizeof(Moments<int32_t>))),
                         static_cast<Moments64*>(KSCAlloc(3 * n, sizeof(Moments64))),
                         static_cast<Moments64*>(KSCAlloc(n, sizeof(Moments64)))};
    if (work.ok()) {
        // Runs one step past the last row, because row j - 1 can be written only after row j has
        // been added. With down = 3, step 1 writes row 0 from rows 0 and 1, step 2 writes row 1
        // from all three and then drops row 0, and step 3 writes row 2 from rows 1 and 2.
        for (int j = 0; j <= down; ++j) {
            if (j < down) {
                // Row j reuses the slot of row j - 3, whose sums were taken out of the column at
                // the end of the previous step. Overwriting it earlier would leave the column with
                // sums that can no longer be subtracted.
                Moments64* sums = work.ring + (j % 3) * n;
                blockRowSums(img, width, height, across, j, work.row, sums);
                addRow(work.column, sums, across, 1);
            }
            const int e = j - 1;
            if (e >= 0) {
                emitBlockRow(work.column, across, orient[e], coherence[e], minEnergy);
            }
            if (e >= 1) {
                addRow(work.column, work.ring + ((e - 1) % 3) * n, across, -1);
            }
        }
    }
    work.release();
}

int IDComputeBlockedBadArea(int across, int down, unsigned char* const* mask,
                            const unsigned char* const* coherence, uint8_t threshold) {
    if (mask == nullptr || coherence == nullptr || across < 1 || down < 1) {
        return 0;
    }
    int bad = 0;
    for (int by = 0; by < down; ++by) {
        for (int bx = 0; bx < across; ++bx) {
            int coherent = 0;
            int blocks = 0;
            for (int y = std::max(0, by - 1); y <= std::min(down - 1, by + 1); ++y) {
                for (int x = std::max(0, bx - 1); x <= std::min(across - 1, bx + 1); ++x) {
                    coherent += coherence[y][x] > threshold ? 1 : 0;
                    ++blocks;
                }
            }
            // A block is bad unless more than half of its clipped neighbourhood, itself included,
            // is coherent: at least 5 of 9 inside and 3 of 4 in a corner. Other mask entries are
            // not written, so the caller must have set them beforehand.
            if (coherent <= blocks / 2) {
                mask[by][bx] = 255;
                ++bad;
            }
        }
    }
    return bad;
}

int IDcount_avg_delta(const unsigned char* const* img, int width, int height,
                      const unsigned char* const* mask) {
    if (img == nullptr || mask == nullptr || !detail::imageUsable(width, height)) {
        return 0;
    }
    int64_t sum = 0;
    int64_t blocks = 0;
    for (int by = 0; by < height / kBlock; ++by) {
        for (int bx = 0; bx < width / kBlock; ++bx) {
            // Only the value 255 excludes a block; other mask values let it count.
            if (mask[by][bx] == 255) {
                continue;
            }
            for (int y = kBlock * by; y < kBlock * by + kBlock; ++y) {
                const unsigned char* row = img[y] + kBlock * bx;
                for (int x = 0; x < kBlock; ++x) {
                    sum += row[x];
                }
            }
            ++blocks;
        }
    }
    // The sum is divided by blocks, not pixels, so an even image of 100 gives 25600.
    return blocks == 0 ? 0 : static_cast<int>(sum / blocks);
}

}  // namespace idsys
