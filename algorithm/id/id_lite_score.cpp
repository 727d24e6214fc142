#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_detectors.h"
#include "algorithm/id/id_window.h"
#include "algorithm/id/id_work.h"
#include "algorithm/id/idsys.h"

namespace idsys {

namespace {

constexpr int kBlock = 16;
constexpr int kBright = 245;
constexpr int kRidgeCoherence = 79;

// A 16 x 16 square measured for darkness and the block that stands for it.
struct Square {
    int top;
    int left;
    int blockRow;
    int blockColumn;
};

// The four corners, then the four squares beside the middle of the top and
// bottom edges (those only from four blocks across).
std::array<Square, 8> testSquares(int width, int height, int bw, int bh) {
    const int t = (bw - 4) / 3;
    const int bottom = height - 17;
    const int right = width - 17;
    const int nearMiddle = 16 * t + 15;
    const int farMiddle = width - 16 * t - 33;
    return {{{0, 0, 0, 0},
             {0, right, 0, bw - 1},
             {bottom, right, bh - 1, bw - 1},
             {bottom, 0, bh - 1, 0},
             {0, nearMiddle, 0, t + 1},
             {0, farMiddle, 0, bw - t - 2},
             {bottom, farMiddle, bh - 1, bw - t - 2},
             {bottom, nearMiddle, bh - 1, t + 1}}};
}

// Dark squares of the brightened image and their means; the counters are the
// caller's, null when not wanted.
class DarkSquares {
  public:
    DarkSquares(int* corners, int* borders, int bw) : corners_(corners), borders_(borders) {
        bordersWanted_ = borders != nullptr && bw > 3;
    }

    bool wanted() const { return corners_ != nullptr || borders_ != nullptr; }

    // The means in bright (a brightened copy of the image) below limit count.
    void measure(const unsigned char* bright, int width, const std::array<Square, 8>& squares,
                 int limit) {
        limit_ = limit;
        for (int i = 0; i < used(); ++i) {
            const Square& s = squares[i];
            means_[i] = IDCountCornerIntensity(bright + static_cast<size_t>(s.top) * width + s.left,
                                               width, kBlock);
            count(i, means_[i] < limit ? 1 : 0);
        }
        measured_ = true;
    }

    // Squares dark only from shade, not from ridges, are taken back.
    void takeBack(const unsigned char* const* coherence, const std::array<Square, 8>& squares,
                  int mean) {
        for (int i = 0; measured_ && i < used(); ++i) {
            const Square& s = squares[i];
            if (means_[i] >= mean && means_[i] < limit_ &&
                coherence[s.blockRow][s.blockColumn] <= kRidgeCoherence) {
                count(i, -1);
            }
        }
    }

  private:
    int used() const { return bordersWanted_ ? 8 : 4; }

    void count(int square, int step) {
        if (square < 4 && corners_ != nullptr) {
            *corners_ += step;
        }
        if (bordersWanted_) {
            *borders_ += step;
        }
    }

    int* corners_;
    int* borders_;
    bool bordersWanted_;
    bool measured_ = false;
    int limit_ = 0;
    std::array<int, 8> means_{};
};

// Dark limit: a little below the bright class mean of the brightened image, and
// never below 245.
int darkLimit(unsigned char* bright, int width, int height) {
    IPvrb_foot3(bright, width, height, 8);
    unsigned char upper = 0;
    const int t = IPotsu_info(bright, width, height, &upper, nullptr);
    return std::max(upper - (upper - t) / 8, kBright);
}

// The locally normalised image, smoothed, in b; a is scratch.
void normalise(unsigned char* const* a, unsigned char* const* b, const unsigned char* image,
               int width, int height, int mode, unsigned char* out) {
    const size_t bytes = static_cast<size_t>(width) * height;
    std::memcpy(a[0], image, bytes);
    IDPuttyImage(width, height, a);
    std::memcpy(b[0], a[0], bytes);
    IDSmoothImage(width, height, b, 4);
    IDNormalizeImage(width, height, a, b, 64);
    if (mode == 1) {
        std::memcpy(out, b[0], bytes);
    }
    IDPuttyImage(width, height, b);
}

// Bad blocks of the normalised image; modes 2 and 3 hand out a block image.
int badBlocks(const unsigned char* const* normalised, const IdWorkImage& orient,
              const IdWorkImage& coherence, int width, int height, int bw, int bh, int mode,
              unsigned char* out) {
    IDComputeBlockedOrientImage(width, height, normalised, bw, bh, orient.rows(), coherence.rows(),
                                50);
    const int bad = IDComputeBlockedBadArea(bw, bh, orient.rows(), coherence.rows(), 80);
    if (mode == 2 || mode == 3) {
        const IdWorkImage& blocks = mode == 2 ? orient : coherence;
        std::memcpy(out, blocks.data(), static_cast<size_t>(bw) * bh);
    }
    return bad;
}

}  // namespace

int IPis_fp_image_lite_core(unsigned char* image, int width, int height, int* corner_count,
                            int* border_count, int mode) {
    if (image == nullptr || width < kBlock || height < kBlock ||
        !detail::imageUsable(width, height)) {
        return ID_ERR_NO_WORK_IMAGE;
    }
    const IdWorkImage a(width, height);
    const IdWorkImage b(width, height);
    if (!a || !b) {
        return ID_ERR_NO_WORK_IMAGE;
    }
    for (int* counter : {corner_count, border_count}) {
        if (counter != nullptr) {
            *counter = 0;
        }
    }
    const int mean = static_cast<int>(IPcount_average_intensity(image, width, height, width, 0));
    if (mean >= kBright) {
        return 0;
    }
    int bw = 0;
    int bh = 0;
    IDComputeBlockedImageSize(width, height, &bw, &bh);
    const std::array<Square, 8> squares = testSquares(width, height, bw, bh);
    const bool squaresFit = width > kBlock && height > kBlock;
    DarkSquares dark(corner_count, border_count, bw);
    if (dark.wanted()) {
        std::memcpy(a.data(), image, static_cast<size_t>(width) * height);
        const int limit = darkLimit(a.data(), width, height);
        if (squaresFit) {
            dark.measure(a.data(), width, squares, limit);
        }
    }
    normalise(a.rows(), b.rows(), image, width, height, mode, image);
    const IdWorkImage orient(bw, bh);
    const IdWorkImage coherence(bw, bh);
    if (!orient || !coherence) {
        return ID_ERR_NO_WORK_IMAGE;
    }
    const int bad = badBlocks(b.rows(), orient, coherence, width, height, bw, bh, mode, image);
    dark.takeBack(coherence.rows(), squares, mean);
    return 256 - 256 * bad / (bw * bh);
}

}  // namespace idsys
