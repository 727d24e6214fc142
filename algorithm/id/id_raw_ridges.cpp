/*
 * Scores how far a raw image looks like a fingerprint. One score counts the rows and columns that
 * cross ridges, tested at two contrast limits derived from the image's own Otsu gap, so it runs
 * from 0 to 12. The other relates an edge length to the covered count, using two work images that
 * live only for the call.
 */
#include <cstddef>
#include <cstring>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_detectors.h"
#include "algorithm/id/id_window.h"
#include "algorithm/id/id_work.h"
#include "algorithm/id/idsys.h"

namespace idsys {

namespace {

constexpr int kMinContrast = 18;

// Ridge checks across three rows and three columns at one contrast limit.
int ridgeChecks(const unsigned char* image, int width, int height, int band, int contrast) {
    // A band reaching outside the image fails its check: around height - 5 a band of 10 lines
    // still fits, but one of 11 would need row height and scores 0.
    const int rows[3] = {5, height / 2, height - 5};
    const int columns[3] = {width / 4, width / 2, 3 * width / 4};
    int passed = 0;
    for (int row : rows) {
        passed += IDCheckRowRidge(image, width, height, row, band, contrast) != 0 ? 1 : 0;
    }
    for (int column : columns) {
        passed += IDCheckColumnRidge(image, width, height, column, band, contrast) != 0 ? 1 : 0;
    }
    return passed;
}

}  // namespace

int IPis_fp_image_raw(const unsigned char* image, int width, int height, int band) {
    if (image == nullptr || !detail::imageUsable(width, height)) {
        return 0;
    }
    const int gap = IPotsu_gap_w(image, width, height);
    int e = kMinContrast;
    // The limit is half the gap but at least 18: a gap of 50 gives 25 and then 37 for the stricter
    // round, a gap of 30 gives 18 and 27.
    if (gap != 0 && gap / 2 > kMinContrast - 1) {
        e = gap / 2;
    }
    const int f = 3 * e / 2;
    return ridgeChecks(image, width, height, band, e) + ridgeChecks(image, width, height, band, f);
}

int IPis_fp_image_raw_info(const unsigned char* image, int width, int height, int* percentage) {
    const int passed = IPis_fp_image_raw(image, width, height, 5);
    if (percentage != nullptr) {
        *percentage = navi_count_percentage(image, width, height, nullptr);
    }
    return passed;
}

int _IPcount_percentage_bsd2(const unsigned char* image, int width, int height,
                             unsigned char* mask) {
    const IdWorkImage first(image, width, height);
    const IdWorkImage second(width, height);
    if (!first || !second) {
        return ID_ERR_NO_WORK_IMAGE;
    }
    const int covered =
        IDcount_percentage_bsd_opt(first.rows(), width, height, second.rows(), 2, 128);
    if (mask != nullptr) {
        std::memcpy(mask, second.data(), static_cast<size_t>(width) * height);
    }
    // Must follow the coverage call, which is handed the rows of this second image. With nothing
    // covered the value is returned undivided, which avoids a division by zero.
    const int result = IDcheck_edge_length(second.data(), width, height) * 100;
    return covered > 0 ? result / covered : result;
}

int IPcount_percentageBSD2(const unsigned char* image, int width, int height) {
    return _IPcount_percentage_bsd2(image, width, height, nullptr);
}

}  // namespace idsys
