/*
 * Finds the turn and shift that lay one fingerprint impression over another. alignImpressions
 * reduces both images to fields of block directions and searches for the map with the greatest
 * agreement, on a coarse grid first and then on a finer one about the winner. refineNear takes
 * such a map and searches again around a single spot, this time by correlating grey levels. Both
 * searches try each position of their grid and keep the best score, so their cost grows with the
 * product of the turn and shift counts.
 */
#include "bench/accuracy/ImpressionAlignment.h"

#include <cmath>
#include <vector>

namespace accuracy {

namespace {

// Side of a direction block in pixels. A remainder at the right or bottom edge is left out of the
// field: an image 100 pixels wide gives 8 blocks, which cover 96.
constexpr int kBlock = 12;
constexpr double kDegree = M_PI / 180.0;
constexpr double kCoarseTurn = 30.0 * kDegree;
constexpr double kCoarseTurnStep = 2.0 * kDegree;
constexpr double kCoarseShift = 60.0;
constexpr double kCoarseShiftStep = 4.0;
constexpr double kFineTurnStep = 0.5 * kDegree;
constexpr double kRefineTurn = 4.0 * kDegree;
constexpr double kRefineTurnStep = 1.0 * kDegree;
constexpr double kRefineShift = 6.0;
constexpr double kRefineSample = 2.0;

// The ridge direction of each finger block as a doubled-angle vector of length
// coherence (0 for a block that is not finger).
struct DirectionField {
    int wide = 0;
    int high = 0;
    // Cosine and sine parts of the doubled angle, stored row by row at by * wide + bx, as is
    // finger.
    std::vector<double> c;
    std::vector<double> s;
    std::vector<unsigned char> finger;
    // Mean centre, in pixels, of the blocks that fingerArea accepted; alignImpressions lays the
    // two centres over each other as its first guess.
    double centreX = 0;
    double centreY = 0;

    explicit DirectionField(const GreyImage& image)
        : wide(image.width / kBlock), high(image.height / kBlock) {
        const size_t n = static_cast<size_t>(wide) * high;
        c.assign(n, 0.0);
        s.assign(n, 0.0);
        finger.assign(n, 0);
        int count = 0;
        for (int by = 0; by < high; ++by) {
            for (int bx = 0; bx < wide; ++bx) {
                if (fingerArea(image, bx * kBlock, by * kBlock, kBlock)) {
                    fill(image, bx, by);
                    centreX += (bx + 0.5) * kBlock;
                    centreY += (by + 0.5) * kBlock;
                    ++count;
                }
            }
        }
        // With no accepted block the divisor is 1, so the centre stays at 0 instead of becoming a
        // division by zero.
        centreX /= count > 0 ? count : 1;
        centreY /= count > 0 ? count : 1;
    }

    // Sums squared gradients, so the opposite flanks of a ridge support each other: gx of 3 and of
    // -3 both add 9 to xx, where plain gradients would cancel. Dividing by the energy gives a
    // length from 0 to 1, with 1 when all gradients lie along one line. The vector follows the
    // gradient, across the ridges; both fields do so, which leaves their comparison unaffected.
    void fill(const GreyImage& image, int bx, int by) {
        double xx = 0;
        double xy = 0;
        double energy = 0;
        // The outermost pixels are left out because the differences below read a neighbour on each
        // side.
        for (int y = std::max(1, by * kBlock); y < std::min(image.height - 1, (by + 1) * kBlock);
             ++y) {
            for (int x = std::max(1, bx * kBlock); x < std::min(image.width - 1, (bx + 1) * kBlock);
                 ++x) {
                const double gx = image.at(x + 1, y) - image.at(x - 1, y);
                const double gy = image.at(x, y + 1) - image.at(x, y - 1);
                xx += gx * gx - gy * gy;
                xy += 2.0 * gx * gy;
                energy += gx * gx + gy * gy;
            }
        }
        const size_t i = static_cast<size_t>(by) * wide + bx;
        // A block without gradient has no direction, so it is unmarked even though fingerArea
        // accepted it.
        finger[i] = energy > 0 ? 1 : 0;
        c[i] = energy > 0 ? xx / energy : 0.0;
        s[i] = energy > 0 ? xy / energy : 0.0;
    }

    // Bilinear between block centres; false where a neighbouring block is not finger.
    bool at(double x, double y, double& vc, double& vs) const {
        // Shifts the scale so that block centres fall on whole numbers: x = 18 is the centre of
        // block 1 and gives 18 / 12 - 0.5 = 1.
        const double fx = x / kBlock - 0.5;
        const double fy = y / kBlock - 0.5;
        const int x0 = static_cast<int>(std::floor(fx));
        const int y0 = static_cast<int>(std::floor(fy));
        // All four surrounding centres must exist, so positions beyond the outermost block centres
        // are refused.
        if (x0 < 0 || y0 < 0 || x0 + 1 >= wide || y0 + 1 >= high) {
            return false;
        }
        const double tx = fx - x0;
        const double ty = fy - y0;
        vc = 0;
        vs = 0;
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 2; ++i) {
                const size_t k = static_cast<size_t>(y0 + j) * wide + x0 + i;
                if (finger[k] == 0) {
                    return false;
                }
                const double w = (i ? tx : 1 - tx) * (j ? ty : 1 - ty);
                vc += w * c[k];
                vs += w * s[k];
            }
        }
        return true;
    }
};

// Summed agreement of the directions of `from` with those of `to` under the map.
double agreement(const DirectionField& from, const DirectionField& to, const RigidMap& map) {
    // The field holds doubled angles, so turning the image by an angle turns its vectors by twice
    // that angle.
    const double c2 = std::cos(2.0 * map.turn);
    const double s2 = std::sin(2.0 * map.turn);
    double sum = 0;
    for (int by = 0; by < from.high; ++by) {
        for (int bx = 0; bx < from.wide; ++bx) {
            const size_t i = static_cast<size_t>(by) * from.wide + bx;
            if (from.finger[i] == 0) {
                continue;
            }
            const PrintSpot q = map.apply({(bx + 0.5) * kBlock, (by + 0.5) * kBlock});
            double vc = 0;
            double vs = 0;
            if (to.at(q.x, q.y, vc, vs)) {
                // Dot product of the turned vector with the interpolated one: positive for similar
                // directions, negative for ridges that cross. Blocks that land outside the other
                // finger add nothing, and the sum is not averaged, so a tiny overlap cannot win by
                // a few well-matched blocks.
                sum +=
                    (from.c[i] * c2 - from.s[i] * s2) * vc + (from.c[i] * s2 + from.s[i] * c2) * vs;
            }
        }
    }
    return sum;
}

// The best map over a grid of turns and shifts about `around`.
RigidMap searchField(const DirectionField& from, const DirectionField& to, const RigidMap& around,
                     double turnReach, double turnStep, double shiftReach, double shiftStep) {
    RigidMap best = around;
    double bestSum = -1e300;
    // The small margin keeps the last step in despite rounding of the repeated additions. The
    // coarse search tries 31 turns and 31 by 31 shifts, 29791 maps in all.
    for (double turn = -turnReach; turn <= turnReach + 1e-9; turn += turnStep) {
        for (double dy = -shiftReach; dy <= shiftReach + 1e-9; dy += shiftStep) {
            for (double dx = -shiftReach; dx <= shiftReach + 1e-9; dx += shiftStep) {
                RigidMap tried = around;
                tried.turn += turn;
                tried.shiftX += dx;
                tried.shiftY += dy;
                const double sum = agreement(from, to, tried);
                // On equal sums the map tried first is kept.
                if (sum > bestSum) {
                    bestSum = sum;
                    best = tried;
                }
            }
        }
    }
    return best;
}

double greyAt(const GreyImage& image, PrintSpot p) {
    // Here pixel centres lie at half coordinates, so the spot (10.5, 10.5) is sampled at (10, 10).
    return sampleAt(image, p.x - 0.5, p.y - 0.5);
}

// Correlation of the grey levels of `from` within the disc with those of `to` under the map.
double correlation(const GreyImage& from, const GreyImage& to, const RigidMap& map, PrintSpot spot,
                   double radius) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    int n = 0;
    for (double y = -radius; y <= radius; y += kRefineSample) {
        for (double x = -radius; x <= radius; x += kRefineSample) {
            if (x * x + y * y > radius * radius) {
                continue;
            }
            const PrintSpot p{spot.x + x, spot.y + y};
            const double a = greyAt(from, p);
            const double b = greyAt(to, map.apply(p));
            sa += a;
            sb += b;
            saa += a * a;
            sbb += b * b;
            sab += a * b;
            ++n;
        }
    }
    // These are the variances times n, and the numerator below is the covariance times n, so n
    // cancels in the quotient. A flat patch has no variance and is given -1, the worst
    // correlation, which also avoids dividing by zero.
    const double va = saa - sa * sa / n;
    const double vb = sbb - sb * sb / n;
    return va > 0 && vb > 0 ? (sab - sa * sb / n) / std::sqrt(va * vb) : -1.0;
}

}  // namespace

PrintSpot RigidMap::apply(PrintSpot p) const {
    const double c = std::cos(turn);
    const double s = std::sin(turn);
    const double x = p.x - pivotX;
    const double y = p.y - pivotY;
    // The shift is added after the turn and so is not turned itself. With pivot (10, 10), a
    // quarter turn and no shift, (12, 10) goes to (10, 12).
    return {pivotX + x * c - y * s + shiftX, pivotY + x * s + y * c + shiftY};
}

RigidMap alignImpressions(const GreyImage& from, const GreyImage& to) {
    const DirectionField a(from);
    const DirectionField b(to);
    RigidMap start;
    start.pivotX = a.centreX;
    start.pivotY = a.centreY;
    start.shiftX = b.centreX - a.centreX;
    start.shiftY = b.centreY - a.centreY;
    const RigidMap coarse =
        searchField(a, b, start, kCoarseTurn, kCoarseTurnStep, kCoarseShift, kCoarseShiftStep);
    // Reaches one coarse step to each side, which covers the gaps between the coarse grid points:
    // turns within 2 degrees by half degrees, shifts within 4 pixels by single pixels.
    return searchField(a, b, coarse, kCoarseTurnStep, kFineTurnStep, kCoarseShiftStep, 1.0);
}

RigidMap refineNear(const GreyImage& from, const GreyImage& to, const RigidMap& coarse,
                    PrintSpot spot, double radius, double& best) {
    // The same map re-pivoted on the spot, so that a turn tried there leaves it in place.
    RigidMap around;
    around.pivotX = spot.x;
    around.pivotY = spot.y;
    around.turn = coarse.turn;
    // With the spot as pivot, a map moves the spot by its shift alone, so this difference sends it
    // exactly where the coarse map does.
    const PrintSpot moved = coarse.apply(spot);
    around.shiftX = moved.x - spot.x;
    around.shiftY = moved.y - spot.y;
    RigidMap found = around;
    // Below the -1 that a flat patch gets, so the first map tried always replaces it. The grid
    // holds 9 turns and 13 by 13 shifts, 1521 maps.
    best = -2.0;
    for (double turn = -kRefineTurn; turn <= kRefineTurn + 1e-9; turn += kRefineTurnStep) {
        for (double dy = -kRefineShift; dy <= kRefineShift + 1e-9; dy += 1.0) {
            for (double dx = -kRefineShift; dx <= kRefineShift + 1e-9; dx += 1.0) {
                RigidMap tried = around;
                tried.turn += turn;
                tried.shiftX += dx;
                tried.shiftY += dy;
                const double r = correlation(from, to, tried, spot, radius);
                if (r > best) {
                    best = r;
                    found = tried;
                }
            }
        }
    }
    return found;
}

}  // namespace accuracy
