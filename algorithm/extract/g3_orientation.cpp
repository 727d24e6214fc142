/*
 * Finds the dominant gradient direction around a point. Gradients on an 11 x 11 grid, `step`
 * pixels apart and weighted by a Gaussian window, are summed per direction bin; a window of
 * `sector` neighbouring bins then slides round the circle and the strongest one gives the angle.
 * The samples are added to `sums`, so it must arrive zeroed. `bins` has to exceed the largest
 * direction shifted right by `shift`.
 */
#include <cstdint>

#include "algorithm/extract/g3_keypoints.h"
#include "algorithm/extract/g3_round.h"
#include "algorithm/platform/g3_angle_tables.h"

namespace {

// An 11 x 11 Gaussian window in Q14, symmetric in both axes, corners cut.
// clang-format off
const int32_t GAUSS25_1D_2e14[121] = {
    0,  0,   28,  42,  53,  57,  53,  42,  28,  0,   0,
    0,  33,  57,  86,  109, 118, 109, 86,  57,  33,  0,
    28, 57,  101, 150, 191, 207, 191, 150, 101, 57,  28,
    42, 86,  150, 224, 285, 308, 285, 224, 150, 86,  42,
    53, 109, 191, 285, 362, 392, 362, 285, 191, 109, 53,
    57, 118, 207, 308, 392, 425, 392, 308, 207, 118, 57,
    53, 109, 191, 285, 362, 392, 362, 285, 191, 109, 53,
    42, 86,  150, 224, 285, 308, 285, 224, 150, 86,  42,
    28, 57,  101, 150, 191, 207, 191, 150, 101, 57,  28,
    0,  33,  57,  86,  109, 118, 109, 86,  57,  33,  0,
    0,  0,   28,  42,  53,  57,  53,  42,  28,  0,   0,
};
// clang-format on

// Weighted gradients of the sample grid, summed per direction bin.
void binGradients(int x, int y, const extract_work* work, int step, int32_t* sumX, int32_t* sumY,
                  int shift) {
    for (int i = 0; i < 11; ++i) {
        const int row = y + (i - 5) * step;
        // Samples outside the image are skipped without compensation, so a point near the edge
        // gathers less strength.
        if (row < 0 || row >= work->height) {
            continue;
        }
        const int32_t* gx = work->dx->rows[row];
        const int32_t* gy = work->dy->rows[row];
        for (int j = 0; j < 11; ++j) {
            const int column = x + (j - 5) * step;
            if (column < 0 || column >= work->width) {
                continue;
            }
            const int32_t w = GAUSS25_1D_2e14[i * 11 + j];
            const int32_t a = w * gx[column];
            const int32_t b = w * gy[column];
            // A zero gradient has no direction and would add nothing to the sums.
            if (a != 0 || b != 0) {
                // With shift 3 a direction of 100 degrees falls into bin 12.
                const int bin = g3_atan2(b, a) >> shift;
                sumX[bin] += a;
                sumY[bin] += b;
            }
        }
    }
}

// Squared length of the summed gradient in units of 8192: (81920, -40960) scales to (10, -5) and
// gives 125.
uint32_t strengthOf(int64_t x, int64_t y) {
    const int64_t rx = g3_div_round(x, 8192);
    const int64_t ry = g3_div_round(y, 8192);
    return static_cast<uint32_t>(rx * rx + ry * ry);
}

}  // namespace

// The sums hold bins + sector x values, then as many y values; the first sector
// bins repeat behind the last bin so that every window reads straight on.
int compute_feature_angle(int x, int y, int* angle, const extract_work* work, int step,
                          orientation_sector* histogram, const int* min_strength, int32_t* sums,
                          int bins, int sector, int shift) {
    int32_t* sumX = sums;
    int32_t* sumY = sums + bins + sector;
    binGradients(x, y, work, step, sumX, sumY, shift);
    // With 45 bins and a sector of 7, entries 45 to 51 repeat bins 0 to 6, so the window starting
    // at bin 44 reads 44 and then 0 to 5.
    for (int i = 0; i < sector; ++i) {
        sumX[bins + i] = sumX[i];
        sumY[bins + i] = sumY[i];
    }
    int best = -1;
    orientation_sector kept{0, 0, 0};
    for (int b = 0; bins + sector > 1 && b < bins; ++b) {
        int64_t X = 0;
        int64_t Y = 0;
        for (int i = b; i < b + sector; ++i) {
            X += sumX[i];
            Y += sumY[i];
        }
        const orientation_sector window{static_cast<int32_t>(X), static_cast<int32_t>(Y),
                                        strengthOf(X, Y)};
        if (histogram != nullptr) {
            histogram[b] = window;
        }
        // Only a strictly stronger window replaces the kept one, so the lowest bin wins a tie. The
        // first window is taken even at strength 0.
        if (best < 0 || window.strength > kept.strength) {
            best = b;
            kept = window;
        }
    }
    const int64_t m = *min_strength;
    // Strength is a squared length, so the threshold is squared too: strength 125 passes a minimum
    // of 11 (121) but not 12 (144). A minimum of 0 turns the strength test off. A rejected
    // direction changes only the angle; the bin index is still returned.
    if ((m * m != 0 && m * m > kept.strength) || (kept.x == 0 && kept.y == 0)) {
        *angle = -1;
    } else {
        *angle = g3_atan2(kept.y, kept.x);
    }
    return best;
}
