#include <cstdint>
#include <cstdlib>

#include "algorithm/match/qm_lib.h"
#include "algorithm/platform/g3_angle_tables.h"

// How steadily the ridge orientation runs from one 5 x 5 cell to the next: a
// cell with one clear orientation counts, more when it follows a turn nearby.

namespace {

constexpr int kCell = 5;
constexpr int kBinDegrees = 15;
constexpr int kBins = 12;  // 0..179 degrees
constexpr int kClear = 49;
constexpr int kNearCells = 3;

struct Cell {
    int32_t bins[kBins + 1];  // bin 12 only for an angle of 180
    int32_t largest;          // largest raw bin of 0..11
};

void fillCell(const g3_matrix16* gx, const g3_matrix16* gy, int x0, int y0, Cell& cell) {
    cell = Cell{};
    for (int y = y0; y < y0 + kCell; ++y) {
        for (int x = x0; x < x0 + kCell; ++x) {
            const int dx = gx->rows[y][x];
            const int dy = gy->rows[y][x];
            const int magnitude = static_cast<int>((int64_t{dx} * dx + int64_t{dy} * dy) >> 5);
            int angle = g3_atan2(dy, dx);
            angle = angle >= 180 ? angle - 180 : angle;
            cell.bins[angle / kBinDegrees] += magnitude;
        }
    }
}

// The cell's bins become percentages of their sum; false for an empty cell.
bool toPercentages(Cell& cell) {
    int64_t sum = 0;
    for (int b = 0; b < kBins; ++b) {
        sum += cell.bins[b];
        cell.largest = cell.bins[b] > cell.largest ? cell.bins[b] : cell.largest;
    }
    if (sum == 0) {
        return false;
    }
    for (int b = 0; b < kBins; ++b) {
        cell.bins[b] = static_cast<int32_t>(cell.bins[b] * int64_t{100} / sum);
    }
    return true;
}

// The first bin that with its neighbour holds the cell's orientation, or -1.
int clearBin(const Cell& cell) {
    if (cell.largest <= kClear) {
        return -1;
    }
    for (int b = 0; b < kBins; ++b) {
        if (cell.bins[b] + cell.bins[(b + 1) % kBins] > kClear) {
            return b;
        }
    }
    return -1;
}

}  // namespace

int qty_by_hog(const g3_matrix16* gx, const g3_matrix16* gy, int width, int height) {
    int cells = 0;
    int count = 0;
    int previous = 0;
    int last = 0;
    bool steady = true;
    for (int y0 = 1; y0 <= height - 6; y0 += kCell) {
        for (int x0 = 1; x0 <= width - 6; x0 += kCell) {
            const int position = cells++;
            Cell cell;
            fillCell(gx, gy, x0, y0, cell);
            const int l = toPercentages(cell) ? clearBin(cell) : -1;
            if (l < 0) {
                continue;
            }
            const int jump = std::abs(l - previous);
            if (jump >= 2 && jump <= 10) {
                steady = false;
            } else {
                count += std::abs(position - last) <= kNearCells && !steady ? 2 : 1;
                steady = true;
            }
            previous = l;
            last = position;
        }
    }
    if (cells == 0) {
        return 0;
    }
    const int quality = count * 255 / cells;
    return quality < 255 ? quality : 255;
}
