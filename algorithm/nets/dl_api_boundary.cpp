#include <algorithm>
#include <cstring>

#include "algorithm/nets/dl_api.h"
#include "algorithm/nets/ml_generators.h"
#include "algorithm/nets/ml_model.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/weights/ml_weight_tables.h"

namespace {

// How a boundary network reads and writes its plane. A network that predicts
// fewer rows a run than a side needs runs again one row further out, reading
// its own earlier predictions.
struct edge_net {
    int inputRows;  // strip rows read, the one next to the edge last
    int perRun;     // rows one run predicts behind them
    int mostAdded;  // rows or columns that may be added at each side
    int pad;        // zeros at each end of a plane row
    int (*run)(int32_t* plane, int width, int rows, dl_weights weights, int32_t* workspace);
    long long (*work)(int width);
};

constexpr edge_net kSevenToThree{7, 3, 3, 2, ml_vgg_generate_edge_7to3, ml_edge_7to3_workspace};
constexpr edge_net kElevenToFive{11, 5, 5, 3, ml_vgg_generate_edge_11to5, ml_edge_11to5_workspace};
constexpr edge_net kOneRow{5, 1, 4, 2, ml_vgg_generate_edge, ml_edge_workspace};

size_t planeValues(const edge_net& net, int length) {
    return static_cast<size_t>(net.inputRows + net.mostAdded) *
           static_cast<size_t>(length + 2 * net.pad);
}

size_t workspaceValues(const edge_net& net, int width, int height, int rows, int columns) {
    const int longest = std::max(width, columns > 0 ? height + 2 * rows : 0);
    return planeValues(net, longest) + static_cast<size_t>(net.work(longest + 2 * net.pad));
}

// A network that predicts all its rows in one run adds exactly that many rows
// and either no columns or as many; the one-row network adds any number it has
// plane rows for. The strips must be as long as the network reads.
bool served(const edge_net& net, int width, int height, int rows, int columns) {
    const bool counts =
        net.perRun == net.mostAdded
            ? rows == net.mostAdded && (columns == 0 || columns == net.mostAdded)
            : rows >= 0 && rows <= net.mostAdded && columns >= 0 && columns <= net.mostAdded;
    return counts && width >= 1 && height >= 1 && (rows == 0 || height >= net.inputRows) &&
           (columns == 0 || width >= net.inputRows);
}

// Predicts `added` rows beyond one edge of a strip of `length`: read(i, j) gives
// value j of strip row i (the last one next to the edge), write(k, j, v) takes
// value j of the k-th predicted row outward.
template <typename Read, typename Write>
int predictStrip(const edge_net& net, int length, int added, Read read, Write write,
                 dl_weights weights, int32_t* workspace) {
    const int rowLength = length + 2 * net.pad;
    int32_t* plane = workspace;
    std::fill(plane, plane + planeValues(net, length), 0);
    for (int i = 0; i < net.inputRows; ++i) {
        int32_t* row = plane + i * rowLength + net.pad;
        for (int j = 0; j < length; ++j) {
            row[j] = read(i, j);
        }
    }
    for (int done = 0; done < added; done += net.perRun) {
        const int rc = net.run(plane + done * rowLength, rowLength, net.inputRows, weights,
                               plane + planeValues(net, length));
        if (rc < 0) {
            return rc;
        }
    }
    for (int k = 0; k < added; ++k) {
        const int32_t* row = plane + (net.inputRows + k) * rowLength + net.pad;
        for (int j = 0; j < length; ++j) {
            write(k, j, static_cast<unsigned char>(std::clamp(row[j], 0, 255)));
        }
    }
    return 0;
}

// Rows first, from the source; then columns, from the row-extended image, so the
// corners come from predicted rows.
int generateEdge(const edge_net& net, const unsigned char* source, unsigned char* destination,
                 int* width, int* height, int rows, int columns, dl_weights weights,
                 int32_t* workspace) {
    const int W = *width;
    const int H = *height;
    if (!served(net, W, H, rows, columns)) {
        return G3_ERR_ARGUMENT;
    }
    const int n = net.inputRows;
    const int m = W + 2 * columns;
    for (int y = 0; y < H; ++y) {
        std::memcpy(destination + (y + rows) * m + columns, source + y * W, W);
    }
    unsigned char* top = destination + columns;
    int rc = 0;
    if (rows > 0) {
        rc = predictStrip(
            net, W, rows, [&](int i, int j) { return source[(H - n + i) * W + j]; },
            [&](int k, int j, unsigned char v) { top[(rows + H + k) * m + j] = v; }, weights,
            workspace);
    }
    if (rc == 0 && rows > 0) {
        rc = predictStrip(
            net, W, rows, [&](int i, int j) { return source[(n - 1 - i) * W + j]; },
            [&](int k, int j, unsigned char v) { top[(rows - 1 - k) * m + j] = v; }, weights,
            workspace);
    }
    const int extended = H + 2 * rows;
    if (rc == 0 && columns > 0) {
        rc = predictStrip(
            net, extended, columns,
            [&](int i, int j) { return destination[j * m + columns + n - 1 - i]; },
            [&](int k, int j, unsigned char v) { destination[j * m + columns - 1 - k] = v; },
            weights, workspace);
    }
    if (rc == 0 && columns > 0) {
        rc = predictStrip(
            net, extended, columns,
            [&](int i, int j) { return destination[j * m + m - columns - n + i]; },
            [&](int k, int j, unsigned char v) { destination[j * m + m - columns + k] = v; },
            weights, workspace);
    }
    if (rc == 0) {
        *width = m;
        *height = extended;
    }
    return rc;
}

// The front end and table a border-extension code takes:
// five at either side goes to the 11-to-5 network, else three to the 7-to-3
// one, anything else to the one-row network.
struct edge_choice {
    const edge_net* net;
    dl_weights table;
};

edge_choice choiceFor(int code) {
    const int columns = code / 10;
    const int rows = code % 10;
    if (columns == 5 || rows == 5) {
        return {&kElevenToFive,
                {VGG_WEIGHT_ZU617_PREDICT_BOUNDARY_11to5,
                 VGG_WEIGHT_ZU617_PREDICT_BOUNDARY_11to5_values}};
    }
    if (columns == 3 || rows == 3) {
        return {&kSevenToThree,
                {VGG_WEIGHT_DU528_PREDICT_BOUNDARY_7to3,
                 VGG_WEIGHT_DU528_PREDICT_BOUNDARY_7to3_values}};
    }
    return {&kOneRow,
            {VGG_WEIGHT_DU528_PREDICT_BOUNDARY, VGG_WEIGHT_DU528_PREDICT_BOUNDARY_values}};
}

}  // namespace

size_t MLgenerate_edge_7to3_workspace(int width, int height, int columns) {
    return workspaceValues(kSevenToThree, width, height, kSevenToThree.mostAdded, columns);
}

size_t MLgenerate_edge_11to5_workspace(int width, int height, int columns) {
    return workspaceValues(kElevenToFive, width, height, kElevenToFive.mostAdded, columns);
}

size_t MLgenerate_edge_workspace(int width, int height, int rows, int columns) {
    return workspaceValues(kOneRow, width, height, rows, columns);
}

int MLgenerate_edge_7to3(const unsigned char* source, unsigned char* destination, int* width,
                         int* height, int rows, int columns, dl_weights weights,
                         int32_t* workspace) {
    return generateEdge(kSevenToThree, source, destination, width, height, rows, columns, weights,
                        workspace);
}

int MLgenerate_edge_11to5(const unsigned char* source, unsigned char* destination, int* width,
                          int* height, int rows, int columns, dl_weights weights,
                          int32_t* workspace) {
    return generateEdge(kElevenToFive, source, destination, width, height, rows, columns, weights,
                        workspace);
}

int MLgenerate_edge(const unsigned char* source, unsigned char* destination, int* width,
                    int* height, int rows, int columns, dl_weights weights, int32_t* workspace) {
    return generateEdge(kOneRow, source, destination, width, height, rows, columns, weights,
                        workspace);
}

size_t MLgenerate_edge_code_workspace(int width, int height, int code) {
    if (code < 1) {
        return 0;
    }
    const edge_choice c = choiceFor(code);
    if (!served(*c.net, width, height, code % 10, code / 10)) {
        return 0;
    }
    return workspaceValues(*c.net, width, height, code % 10, code / 10);
}

int MLgenerate_edge_code(const unsigned char* source, unsigned char* destination, int* width,
                         int* height, int code, int32_t* workspace, size_t values) {
    const size_t needed = MLgenerate_edge_code_workspace(*width, *height, code);
    if (needed == 0) {
        return G3_ERR_ARGUMENT;
    }
    if (values < needed) {
        return G3_ERR_LENGTH;
    }
    const edge_choice c = choiceFor(code);
    return generateEdge(*c.net, source, destination, width, height, code % 10, code / 10, c.table,
                        workspace);
}
