/*
 * Scores an image by how irregularly its dark pixels are spread over rows and columns.
 * FindStrength counts dark pixels per line, get_non_zero_hist counts how many lines share the same
 * number, and get_entropy100 turns that histogram into an entropy in hundredths of a bit.
 * get_wet_percentage runs this chain once for rows and once for columns and maps the sum to 0 to
 * 100. Width, height and mode must be the same along a chain, since they fix the array sizes in
 * its steps.
 */
#include <cmath>
#include <cstdint>

#include "algorithm/image/img_box_mean.h"
#include "algorithm/image/img_util.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace img_util {

// Entry x is the base 10 logarithm of x times 65536, so entry 10 is 65536 and entry 2 is 19728.
// Entry 0 is only a filler.
const int32_t LOG_2e16[129] = {
    0,      0,      19728,  31269,  39457,  45808,  50997,  55384,  59185,  62537,  65536,  68249,
    70725,  73003,  75113,  77076,  78913,  80639,  82266,  83804,  85264,  86653,  87977,  89242,
    90454,  91615,  92732,  93806,  94841,  95840,  96805,  97738,  98642,  99517,  100367, 101192,
    101994, 102774, 103533, 104272, 104993, 105695, 106381, 107051, 107705, 108345, 108970, 109583,
    110182, 110769, 111344, 111907, 112460, 113002, 113534, 114056, 114569, 115073, 115568, 116055,
    116533, 117003, 117466, 117922, 118370, 118811, 119246, 119674, 120095, 120511, 120920, 121324,
    121722, 122115, 122502, 122884, 123261, 123633, 124000, 124363, 124721, 125074, 125424, 125769,
    126110, 126446, 126779, 127108, 127434, 127755, 128073, 128388, 128699, 129006, 129311, 129612,
    129910, 130205, 130497, 130786, 131072, 131355, 131636, 131913, 132188, 132461, 132730, 132998,
    133262, 133525, 133785, 134042, 134298, 134551, 134801, 135050, 135296, 135541, 135783, 136023,
    136261, 136497, 136732, 136964, 137194, 137423, 137650, 137875, 138098};

namespace {

constexpr int kWetLevel = 39;
constexpr int kRowMode = 1;

// The table's rule carries on past 128 for images larger than 130 pixels a side.
int32_t log2e16(int x) {
    if (x <= 128) {
        return LOG_2e16[x];
    }
    return static_cast<int32_t>(std::lround(std::log10(static_cast<double>(x)) * 65536.0));
}

// Callers add to the entries straight away, so the memory has to come zeroed.
int32_t* newCounts(int entries) {
    return static_cast<int32_t*>(KSCAlloc(static_cast<size_t>(entries), sizeof(int32_t)));
}

// Entropy of the wet-pixel counts in one direction; -1 when memory is out.
int directionEntropy(const int32_t* counts, int mode, int width, int height) {
    int nonEmpty = 0;
    int32_t* hist = get_non_zero_hist(counts, &nonEmpty, mode, width, height);
    if (hist == nullptr) {
        return -1;
    }
    const int entropy = get_entropy100(hist, nonEmpty, mode, width, height);
    KSFree(hist);
    return entropy;
}

}  // namespace

// Row mode counts columns 1 to width - 2 of every row, column mode rows 1 to
// height - 2 of every column.
int32_t* FindStrength(const unsigned char* img, int width, int height, int mode) {
    // Any nonzero mode means rows here, while the later steps compare with kRowMode; pass exactly
    // kRowMode or 0.
    const bool rows = mode != 0;
    int32_t* counts = newCounts(rows ? height : width);
    if (counts == nullptr) {
        return nullptr;
    }
    for (int y = rows ? 0 : 1; y < (rows ? height : height - 1); ++y) {
        const unsigned char* row = img + static_cast<size_t>(y) * width;
        if (rows) {
            for (int x = 1; x < width - 1; ++x) {
                counts[y] += row[x] <= kWetLevel;
            }
        } else {
            for (int x = 0; x < width; ++x) {
                counts[x] += row[x] <= kWetLevel;
            }
        }
    }
    return counts;
}

// The first and last line are left out, so the bins add up to the line count less 2, the n that
// get_entropy100 divides by. The caller frees the result.
int32_t* get_non_zero_hist(const int32_t* counts, int* nonEmptyBins, int mode, int width,
                           int height) {
    const int values = mode == kRowMode ? height : width;
    const int bins = mode == kRowMode ? width : height;
    int32_t* hist = newCounts(bins);
    if (hist == nullptr) {
        return nullptr;
    }
    int nonEmpty = 0;
    for (int i = 1; i <= values - 2; ++i) {
        const int32_t c = counts[i];
        if (c < 0 || c >= bins) {
            continue;  // no count of this image can land here
        }
        // Has to come before the increment, as it detects the first line to reach this bin.
        nonEmpty += hist[c] == 0;
        ++hist[c];
    }
    *nonEmptyBins = nonEmpty;
    return hist;
}

int get_entropy100(const int32_t* hist, int, int mode, int width, int height) {
    const int n = mode == kRowMode ? height - 2 : width - 2;
    const int bins = mode == kRowMode ? width : height;
    if (n < 1) {
        return 0;
    }
    const int32_t logN = log2e16(n);
    int32_t d = 0;
    for (int i = 0; i < bins; ++i) {
        const int32_t c = hist[i];
        if (c <= 0 || c > n) {
            continue;
        }
        // The share is a 16.16 fraction, and dividing by 19728, the table's value for 2, turns the
        // logarithm into base 2. With n = 128 and two bins of 64, each share is 32768 and each
        // logarithm difference 118370 - 138098 = -19728, so d ends at -65536 and the result is
        // 100, one bit.
        const int32_t share = c * 65536 / n;
        d += share * (log2e16(c) - logN) / 19728;
    }
    // Rounds to the nearest hundredth. As c never exceeds n, d is not positive and the result not
    // negative, which leaves -1 free to signal a failure in directionEntropy.
    return d >= 0 ? (-100 * d + 32767) >> 16 : (-100 * d + 32768) >> 16;
}

int get_wet_percentage(const unsigned char* const* img, int width, int height, uint32_t* result) {
    *result = 0;
    if (detail::pixelCount(width, height) == 0) {
        return G3_ERR_ARGUMENT;
    }
    // Passing img[0] as the whole image requires the rows to lie one after another in memory,
    // without padding.
    int32_t* rows = FindStrength(img[0], width, height, kRowMode);
    int32_t* columns = rows == nullptr ? nullptr : FindStrength(img[0], width, height, 0);
    // A failed allocation travels down as -1 through both entropies, so the single test below
    // catches it after both arrays have been released.
    const int rowEntropy =
        columns == nullptr ? -1 : directionEntropy(rows, kRowMode, width, height);
    const int columnEntropy = rowEntropy < 0 ? -1 : directionEntropy(columns, 0, width, height);
    KSFree(rows);
    KSFree(columns);
    if (columnEntropy < 0) {
        return G3_ERR_NO_MEMORY;
    }
    const int s = rowEntropy + columnEntropy;
    // Sums up to 579 give 0, 600 gives 25 / 5 = 5, and from 1075 on the result stays at 100.
    if (s > 574) {
        *result = static_cast<uint32_t>(std::min((s - 575) / 5, 100));
    }
    return G3_OK;
}

}  // namespace img_util
