#include <algorithm>
#include <cstring>

#include "algorithm/nets/dl_api.h"
#include "algorithm/nets/ml_model.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr int kStripRows = 7;   // rows the network reads
constexpr int kPlaneRows = 10;  // and the three it predicts behind them
constexpr int kPad = 2;         // zeros at each end of a plane row
constexpr int kAdded = 3;       // rows or columns predicted at each side

size_t planeValues(int length) {
    return static_cast<size_t>(kPlaneRows) * static_cast<size_t>(length + 2 * kPad);
}

// One run of the network on a strip of `length`: read(i, j) gives value j of strip
// row i (row 6 the one next to the edge), write(k, j, v) takes value j of the
// k-th predicted row outward.
template <typename Read, typename Write>
int predictStrip(int length, Read read, Write write, dl_weights weights, int32_t* workspace) {
    const int rowLength = length + 2 * kPad;
    int32_t* plane = workspace;
    std::fill(plane, plane + planeValues(length), 0);
    for (int i = 0; i < kStripRows; ++i) {
        int32_t* row = plane + i * rowLength + kPad;
        for (int j = 0; j < length; ++j) {
            row[j] = read(i, j);
        }
    }
    const int rc = ml_vgg_generate_edge_7to3(plane, rowLength, kStripRows, weights,
                                             plane + planeValues(length));
    if (rc < 0) {
        return rc;
    }
    for (int k = 0; k < kAdded; ++k) {
        const int32_t* row = plane + (kStripRows + k) * rowLength + kPad;
        for (int j = 0; j < length; ++j) {
            write(k, j, static_cast<unsigned char>(std::clamp(row[j], 0, 255)));
        }
    }
    return 0;
}

}  // namespace

size_t MLgenerate_edge_7to3_workspace(int width, int height, int columns) {
    const int longest = std::max(width, columns > 0 ? height + 2 * kAdded : 0);
    return planeValues(longest) + static_cast<size_t>(ml_edge_7to3_workspace(longest + 2 * kPad));
}

int MLgenerate_edge_7to3(const unsigned char* source, unsigned char* destination, int* width,
                         int* height, int rows, int columns, dl_weights weights,
                         int32_t* workspace) {
    const int W = *width;
    const int H = *height;
    if (rows != kAdded || (columns != 0 && columns != kAdded) || H < kStripRows || W < 1 ||
        (columns > 0 && W < kStripRows)) {
        return G3_ERR_ARGUMENT;
    }
    const int m = W + 2 * columns;
    for (int y = 0; y < H; ++y) {
        std::memcpy(destination + (y + rows) * m + columns, source + y * W, W);
    }
    unsigned char* top = destination + columns;
    int rc = predictStrip(
        W, [&](int i, int j) { return source[(H - kStripRows + i) * W + j]; },
        [&](int k, int j, unsigned char v) { top[(rows + H + k) * m + j] = v; }, weights,
        workspace);
    if (rc == 0) {
        rc = predictStrip(
            W, [&](int i, int j) { return source[(kStripRows - 1 - i) * W + j]; },
            [&](int k, int j, unsigned char v) { top[(rows - 1 - k) * m + j] = v; }, weights,
            workspace);
    }
    const int extended = H + 2 * rows;
    if (rc == 0 && columns > 0) {
        rc = predictStrip(
            extended,
            [&](int i, int j) { return destination[j * m + kAdded + kStripRows - 1 - i]; },
            [&](int k, int j, unsigned char v) { destination[j * m + kAdded - 1 - k] = v; },
            weights, workspace);
    }
    if (rc == 0 && columns > 0) {
        rc = predictStrip(
            extended,
            [&](int i, int j) { return destination[j * m + m - kAdded - kStripRows + i]; },
            [&](int k, int j, unsigned char v) { destination[j * m + m - kAdded + k] = v; },
            weights, workspace);
    }
    if (rc == 0) {
        *width = m;
        *height = extended;
    }
    return rc;
}
