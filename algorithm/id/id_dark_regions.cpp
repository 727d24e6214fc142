#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "algorithm/id/id_window.h"
#include "algorithm/id/idsys.h"
#include "algorithm/platform/KernelSysLib.h"

namespace idsys {

namespace {

constexpr int kDarkLevel = 128;
constexpr int kSmallestRegion = 6;  // regions up to this size take no label
constexpr int kLargestSmall = 119;  // regions up to this size count as small
constexpr int kLastLabel = 254;

// Neighbour offsets in visiting order: below, above, left, right.
constexpr int kStepX[4] = {0, 0, -1, 1};
constexpr int kStepY[4] = {1, -1, 0, 0};

// A pixel whose neighbours are being visited and the one that comes next.
struct Frame {
    int32_t x;
    int32_t y;
    int32_t next;
};

// The depth-first fill with its own stack, so deep regions never exhaust the
// call stack; the visiting order is that of the recursive walk.
class DarkFill {
  public:
    DarkFill(const unsigned char* const* img, int width, int height, unsigned char* const* map,
             int threshold, Frame* stack)
        : img_(img),
          map_(map),
          width_(width),
          height_(height),
          threshold_(threshold),
          cap_(static_cast<int64_t>(width) * height / 4),
          stack_(stack) {}

    // The first three steps of a visit: -1, 0, or 1 when the pixel was labelled
    // and may visit its neighbours.
    int enter(int x, int y, int label, int64_t* size) const {
        if (map_[y][x] != kIdUnvisited) {
            return -1;
        }
        if (img_[y][x] > threshold_) {
            map_[y][x] = kIdTooBright;
            return 0;
        }
        map_[y][x] = static_cast<unsigned char>(label);
        ++*size;
        return *size > cap_ ? -1 : 1;
    }

    // The neighbours of an entered pixel and theirs; the stack holds a frame per
    // entered pixel, no more than the cap allows.
    void spread(int x, int y, int label, int64_t* size) const {
        int64_t depth = 0;
        stack_[depth++] = Frame{x, y, 0};
        while (depth > 0) {
            Frame& f = stack_[depth - 1];
            if (f.next == 4) {
                --depth;
                continue;
            }
            const int nx = f.x + kStepX[f.next];
            const int ny = f.y + kStepY[f.next];
            ++f.next;
            if (nx < 0 || nx >= width_ || ny < 0 || ny >= height_) {
                continue;
            }
            if (enter(nx, ny, label, size) == 1) {
                stack_[depth++] = Frame{nx, ny, 0};
            }
        }
    }

    // Frames one fill can need: one per pixel entered within the cap.
    static size_t stackFor(int width, int height, int64_t startSize) {
        const int64_t cap = static_cast<int64_t>(width) * height / 4;
        const int64_t room = std::max<int64_t>(cap - std::min<int64_t>(startSize, cap), 0);
        return static_cast<size_t>(
            std::min<int64_t>(room + 1, static_cast<int64_t>(width) * height));
    }

  private:
    const unsigned char* const* img_;
    unsigned char* const* map_;
    int width_;
    int height_;
    int threshold_;
    int64_t cap_;
    Frame* stack_;
};

Frame* newStack(size_t frames) {
    return static_cast<Frame*>(KSCAlloc(frames, sizeof(Frame)));
}

}  // namespace

int IDVisitMap(const unsigned char* const* img, int width, int height, unsigned char* const* map,
               int x, int y, int threshold, int label, int* size) {
    if (img == nullptr || map == nullptr || size == nullptr ||
        !detail::imageUsable(width, height) || x < 0 || x >= width || y < 0 || y >= height) {
        return -1;
    }
    // The stack is needed only when the pixel starts a region; without it nothing
    // is changed.
    const bool starts = map[y][x] == kIdUnvisited && img[y][x] <= threshold;
    int64_t count = *size;
    Frame* stack = starts ? newStack(DarkFill::stackFor(width, height, count)) : nullptr;
    if (starts && stack == nullptr) {
        return -1;
    }
    const DarkFill fill(img, width, height, map, threshold, stack);
    const int r = fill.enter(x, y, label, &count);
    if (r == 1) {
        fill.spread(x, y, label, &count);
    }
    KSFree(stack);
    *size = static_cast<int>(std::min<int64_t>(count, INT_MAX));
    return r;
}

int IDFindBlackGroupCount(const unsigned char* const* img, int width, int height, int* smallRegions,
                          int* largest) {
    if (img == nullptr || !detail::imageUsable(width, height)) {
        return ID_ERR_NO_WORK_IMAGE;
    }
    unsigned char** map = IDAllocByteImage(width, height);
    Frame* stack = newStack(DarkFill::stackFor(width, height, 0));
    if (map == nullptr || stack == nullptr) {
        IDFreeImage(map, height);
        KSFree(stack);
        return ID_ERR_NO_WORK_IMAGE;
    }
    std::fill(map[0], map[0] + static_cast<size_t>(width) * height, kIdUnvisited);
    const DarkFill fill(img, width, height, map, kDarkLevel, stack);
    int label = 1;
    int64_t biggest = 0;
    int small = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int64_t size = 0;
            const int r = fill.enter(x, y, label, &size);
            if (r == 1) {
                fill.spread(x, y, label, &size);
            }
            if ((r == 1 && label == kLastLabel) || size <= kSmallestRegion) {
                continue;
            }
            ++label;
            biggest = std::max(biggest, size);
            small += size <= kLargestSmall ? 1 : 0;
        }
    }
    if (largest != nullptr) {
        *largest = static_cast<int>(biggest);
    }
    if (smallRegions != nullptr) {
        *smallRegions = 2 * small >= label ? 1 : 0;
    }
    IDFreeImage(map, height);
    KSFree(stack);
    return label;
}

}  // namespace idsys
