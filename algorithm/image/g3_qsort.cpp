#include <cstddef>

#include "algorithm/image/g3_sys.h"

namespace {

using Compare = int (*)(const void*, const void*);

// Ranges of this many elements or fewer are never split.
constexpr size_t kSelectionCutoff = 8;
// The larger part is the one deferred, so every range on the stack is at least
// twice the one above it: 64 levels cover any size_t count.
constexpr int kStackDepth = 64;

void exchange(unsigned char* a, unsigned char* b, size_t size) {
    if (a == b) {
        return;
    }
    for (size_t i = 0; i < size; ++i) {
        const unsigned char t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

// Moves the largest element to the top, again and again; among equal maxima the
// first one found goes up.
void selectionSort(unsigned char* lo, unsigned char* hi, size_t size, Compare compare) {
    while (hi > lo) {
        unsigned char* max = lo;
        for (unsigned char* p = lo + size; p <= hi; p += size) {
            if (compare(p, max) > 0) {
                max = p;
            }
        }
        exchange(max, hi, size);
        hi -= size;
    }
}

struct Range {
    unsigned char* lo;
    unsigned char* hi;
};

// Splits [lo, hi] around the middle element; left part [lo, R - size], right
// part [L, hi].
void partition(unsigned char* lo, unsigned char* hi, size_t size, Compare compare,
               unsigned char** left, unsigned char** right) {
    const size_t n = static_cast<size_t>(hi - lo) / size + 1;
    exchange(lo + (n / 2) * size, lo, size);
    unsigned char* l = lo;
    unsigned char* r = hi + size;
    for (;;) {
        do {
            l += size;
        } while (l <= hi && compare(l, lo) <= 0);
        do {
            r -= size;
        } while (r > lo && compare(r, lo) >= 0);
        if (r < l) {
            break;
        }
        exchange(l, r, size);
    }
    exchange(lo, r, size);
    *left = l;
    *right = r;
}

}  // namespace

void G3Qsort(void* base, size_t count, size_t size, Compare compare) {
    if (count < 2 || size == 0) {
        return;
    }
    Range range{static_cast<unsigned char*>(base),
                static_cast<unsigned char*>(base) + (count - 1) * size};
    Range stack[kStackDepth];
    int top = 0;
    for (;;) {
        const size_t n = static_cast<size_t>(range.hi - range.lo) / size + 1;
        bool next = false;
        if (n <= kSelectionCutoff) {
            selectionSort(range.lo, range.hi, size, compare);
        } else {
            unsigned char* l = nullptr;
            unsigned char* r = nullptr;
            partition(range.lo, range.hi, size, compare, &l, &r);
            if ((r - range.lo) - 1 >= range.hi - l) {
                if (range.lo + size < r) {
                    stack[top++] = Range{range.lo, r - size};
                }
                next = l < range.hi;
                if (next) {
                    range.lo = l;
                }
            } else {
                if (l < range.hi) {
                    stack[top++] = Range{l, range.hi};
                }
                next = range.lo + size < r;
                if (next) {
                    range.hi = r - size;
                }
            }
        }
        if (next) {
            continue;
        }
        if (top == 0) {
            return;
        }
        range = stack[--top];
    }
}
