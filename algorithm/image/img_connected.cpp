/*
 * Labels the regions of equal byte value in an image and can paint over small ones. One raster
 * pass gives each pixel a provisional label from neighbours already visited, while a union-find
 * forest records which labels turn out to be one region. The forest then numbers its roots, and a
 * second pass swaps each provisional label for the number of its root. The blob filter runs this
 * with eight neighbours, counts the pixels of each region and overwrites those below a minimum
 * size.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "algorithm/image/img_box_mean.h"
#include "algorithm/image/img_util.h"
#include "algorithm/platform/KernelSysLib.h"

namespace img_util {

namespace {

struct LabelRecord {
    int32_t label;
    // Index of another record in the same tree; a root holds its own index.
    int32_t parent;
    int32_t component;
};

// The union-find forest of provisional labels. It grows by half its capacity (at
// least one record) and turns failed once memory runs out.
class LabelForest {
  public:
    explicit LabelForest(int capacity)
        : capacity_(std::max(capacity, 1)), records_(allocate(capacity_)) {}
    ~LabelForest() { KSFree(records_); }
    LabelForest(const LabelForest&) = delete;
    LabelForest& operator=(const LabelForest&) = delete;

    bool failed() const { return records_ == nullptr; }
    int count() const { return count_; }

    // A new label that is its own root, or -1 when the forest cannot grow.
    int32_t add() {
        // After a failed grow the records are gone, so the caller must stop adding and looking up
        // labels.
        if (count_ == capacity_ && !grow()) {
            return -1;
        }
        records_[count_] = LabelRecord{count_, count_, 0};
        return count_++;
    }

    int32_t root(int32_t label) {
        while (records_[label].parent != label) {
            // Halves the path while climbing: with parents 3 to 2 to 1 to 0, looking up 3 hangs it
            // directly under 1, so later lookups get shorter.
            records_[label].parent = records_[records_[label].parent].parent;
            label = records_[label].parent;
        }
        return label;
    }

    // Hangs the first label's tree under the second's.
    void unite(int32_t first, int32_t second) {
        const int32_t a = root(first);
        const int32_t b = root(second);
        if (a != b) {
            records_[a].parent = b;
        }
    }

    // Numbers the roots 0, 1, ... in label order; returns how many there are.
    int number() {
        int components = 0;
        // Runs after the last unite(), because a root hung under another one later would leave a
        // gap in the numbers.
        for (int i = 0; i < count_; ++i) {
            if (records_[i].parent == i) {
                records_[i].component = components++;
            }
        }
        return components;
    }

    int32_t component(int32_t label) { return records_[root(label)].component; }

  private:
    static LabelRecord* allocate(int capacity) {
        return static_cast<LabelRecord*>(
            KSCAlloc(static_cast<size_t>(capacity), sizeof(LabelRecord)));
    }

    bool grow() {
        const int capacity = capacity_ + std::max(capacity_ / 2, 1);
        LabelRecord* bigger = allocate(capacity);
        if (bigger == nullptr) {
            KSFree(records_);
            records_ = nullptr;
            return false;
        }
        std::memcpy(bigger, records_, static_cast<size_t>(count_) * sizeof(LabelRecord));
        KSFree(records_);
        records_ = bigger;
        capacity_ = capacity;
        return true;
    }

    // Declared before records_, since members are initialised in this order and allocate() needs
    // the clamped value.
    int capacity_;
    LabelRecord* records_;
    int count_ = 0;
};

// Label of pixel (x, y) from its already labelled neighbours, or a new one.
int32_t labelPixel(const unsigned char* img, int32_t* labels, int width, int x, int y, bool eight,
                   LabelForest& forest) {
    const size_t at = static_cast<size_t>(y) * width + x;
    // Unsigned, so these wrap at the first column or row; the tests on x and y below keep wrapped
    // indices from being used.
    const size_t left = at - 1;
    const size_t up = at - width;
    if (x == 0) {
        return y > 0 && img[up] == img[at] ? labels[up] : forest.add();
    }
    if (y == 0) {
        return img[left] == img[at] ? labels[left] : forest.add();
    }
    int32_t label = -1;
    const size_t neighbours[3] = {left, up - 1, up};
    for (int k = 0; k < 3; ++k) {
        if ((k == 1 && !eight) || img[neighbours[k]] != img[at]) {
            continue;
        }
        if (label < 0) {
            label = labels[neighbours[k]];
        } else {
            forest.unite(label, labels[neighbours[k]]);
        }
    }
    // Regions that touch only along the rising diagonal.
    if (eight && img[left] == img[up]) {
        // Checked whatever the current pixel holds: in the rows 0 1 and 1 0, the last pixel is
        // what joins the two 1s. It also serves column 0, whose upper right neighbour is not
        // looked at there.
        forest.unite(labels[left], labels[up]);
    }
    return label >= 0 ? label : forest.add();
}

}  // namespace

int connected(const unsigned char* buffer, int32_t* labels, int width, int height,
              int eightNeighbours, int capacity) {
    const int n = detail::pixelCount(width, height);
    LabelForest forest(capacity);
    if (n == 0 || forest.failed()) {
        return 0;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int32_t label =
                labelPixel(buffer, labels, width, x, y, eightNeighbours != 0, forest);
            if (label < 0) {
                // Labels written so far stay provisional, so after a return of 0 the array holds
                // no usable result.
                return 0;
            }
            labels[static_cast<size_t>(y) * width + x] = label;
        }
    }
    const int components = forest.number();
    for (int i = 0; i < n; ++i) {
        labels[i] = forest.component(labels[i]);
    }
    return components;
}

void blob_img_filter(unsigned char* buffer, int width, int height, int minSize, int fill) {
    const int n = detail::pixelCount(width, height);
    if (n == 0) {
        return;
    }
    auto* labels = static_cast<int32_t*>(KSCAlloc(static_cast<size_t>(n), sizeof(int32_t)));
    const int components =
        labels == nullptr ? 0 : connected(buffer, labels, width, height, 1, 1000);
    auto* sizes =
        components == 0
            ? nullptr
            : static_cast<int32_t*>(KSCAlloc(static_cast<size_t>(components) + 1, sizeof(int32_t)));
    if (sizes != nullptr) {
        for (int i = 0; i < n; ++i) {
            // Counts without clearing first, so it relies on zeroed memory from KSCAlloc.
            ++sizes[labels[i]];
        }
        for (int c = 0; c < components; ++c) {
            // A labelled region has at least one pixel, so a size of 0 is free to mean removal.
            // With minSize 5, a region of 4 is painted and one of 5 stays.
            if (sizes[c] < minSize) {
                sizes[c] = 0;
            }
        }
        const auto value = static_cast<unsigned char>(fill);
        for (int i = 0; i < n; ++i) {
            if (sizes[labels[i]] == 0 && buffer[i] != value) {
                buffer[i] = value;
            }
        }
    }
    KSFree(sizes);
    KSFree(labels);
}

}  // namespace img_util
