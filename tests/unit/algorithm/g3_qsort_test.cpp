/*
 * Checks G3Qsort against std::sort over several input shapes, element sizes and counts, then pins
 * how it works inside. Up to eight elements are expected to go through a selection pass, and nine
 * to be split around the middle element. The internal checks rely on a comparator that records its
 * calls in static members, because the sort takes a plain function with no context argument. Those
 * statics are shared, so each test resets the ones it reads before sorting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "algorithm/image/g3_sys.h"

namespace {

// Both bytes are promoted to int, so the difference stays within -255 to 255 and cannot overflow.
int compareBytes(const void* a, const void* b) {
    return *static_cast<const unsigned char*>(a) - *static_cast<const unsigned char*>(b);
}

int compareInts(const void* a, const void* b) {
    const int32_t x = *static_cast<const int32_t*>(a);
    const int32_t y = *static_cast<const int32_t*>(b);
    // Subtracting would overflow for keys far apart, such as INT_MIN and 1. This form gives -1, 0
    // or 1 for any pair.
    return (x > y) - (x < y);
}

using Seven = std::array<unsigned char, 7>;

// All seven bytes take part, so elements that compare equal are identical and the sorted result is
// unique even though the sort is unstable.
int compareSeven(const void* a, const void* b) {
    return std::memcmp(a, b, 7);
}

// A key with a payload the comparator ignores: an unstable sort may reorder
// equal keys, but must keep every element.
struct Keyed {
    int32_t key;
    int32_t payload[2];
};

int compareKeyed(const void* a, const void* b) {
    return compareInts(&static_cast<const Keyed*>(a)->key, &static_cast<const Keyed*>(b)->key);
}

enum class Order { Random, Equal, Sorted, Reversed };

std::vector<int32_t> keys(Order order, size_t count, int32_t range, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int32_t> pick(-range, range);
    std::vector<int32_t> v(count);
    for (auto& k : v) {
        // The distribution includes both ends, -range and range. Equal keys do not draw from the
        // generator.
        k = order == Order::Equal ? 17 : pick(generator);
    }
    if (order == Order::Sorted) {
        std::sort(v.begin(), v.end());
    } else if (order == Order::Reversed) {
        std::sort(v.rbegin(), v.rend());
    }
    return v;
}

const Order kOrders[] = {Order::Random, Order::Equal, Order::Sorted, Order::Reversed};
// 8 and 9 lie on either side of the change from the selection pass to partitioning. 0 and 1 are
// the cases with nothing to sort.
const size_t kCounts[] = {0, 1, 2, 3, 8, 9, 10, 17, 64, 1000, 20000};

TEST(G3Qsort, MatchesStdSortForEveryShapeSizeAndCount) {
    unsigned seed = 1;
    for (Order order : kOrders) {
        for (size_t count : kCounts) {
            SCOPED_TRACE(std::to_string(static_cast<int>(order)) + "/" + std::to_string(count));
            // Every combination gets its own seed, so a failure can be repeated from the shape and
            // count in the trace.
            const std::vector<int32_t> k = keys(order, count, 1000, ++seed);

            // Keys are cut to their low byte, so -1000 becomes 24. Sorted keys therefore turn into
            // a rising sawtooth, and large counts have many duplicates.
            std::vector<unsigned char> bytes(k.begin(), k.end());
            std::vector<unsigned char> bytesExpected = bytes;
            std::sort(bytesExpected.begin(), bytesExpected.end());
            G3Qsort(bytes.data(), bytes.size(), 1, compareBytes);
            EXPECT_EQ(bytes, bytesExpected);

            std::vector<int32_t> ints = k;
            std::vector<int32_t> intsExpected = k;
            std::sort(intsExpected.begin(), intsExpected.end());
            G3Qsort(ints.data(), ints.size(), sizeof(int32_t), compareInts);
            EXPECT_EQ(ints, intsExpected);

            std::vector<Seven> sevens(count);
            for (size_t i = 0; i < count; ++i) {
                // Seven bytes is an element size that fits no machine word. The key fills bytes 0
                // to 3, the index modulo 3 goes into byte 4, and the last two stay 0.
                std::memcpy(sevens[i].data(), &k[i], 4);
                sevens[i][4] = static_cast<unsigned char>(i % 3);
            }
            std::vector<Seven> sevensExpected = sevens;
            std::sort(sevensExpected.begin(), sevensExpected.end(),
                      [](const Seven& a, const Seven& b) { return compareSeven(&a, &b) < 0; });
            G3Qsort(sevens.data(), sevens.size(), 7, compareSeven);
            EXPECT_EQ(sevens, sevensExpected);
        }
    }
}

TEST(G3Qsort, UnstableSortKeepsEveryElementOfEqualKeys) {
    std::vector<Keyed> items(5000);
    std::mt19937 generator(9);
    for (size_t i = 0; i < items.size(); ++i) {
        // 5000 items share 20 keys, about 250 for each. The index in payload[0] tells equal keys
        // apart afterwards.
        items[i] = Keyed{static_cast<int32_t>(generator() % 20), {static_cast<int32_t>(i), 7}};
    }
    std::vector<Keyed> sorted = items;
    G3Qsort(sorted.data(), sorted.size(), sizeof(Keyed), compareKeyed);
    for (size_t i = 1; i < sorted.size(); ++i) {
        ASSERT_LE(sorted[i - 1].key, sorted[i].key);
    }
    // Ordering by key and then by index gives both arrays one defined order, so a lost or doubled
    // element shows up as a mismatch.
    auto full = [](const Keyed& a, const Keyed& b) {
        return a.key != b.key ? a.key < b.key : a.payload[0] < b.payload[0];
    };
    std::sort(items.begin(), items.end(), full);
    std::sort(sorted.begin(), sorted.end(), full);
    for (size_t i = 0; i < items.size(); ++i) {
        ASSERT_EQ(items[i].payload[0], sorted[i].payload[0]);
        ASSERT_EQ(items[i].payload[1], 7);
    }
}

struct Recorder {
    static int calls;
    static const int32_t* base;
    static int32_t firstPivot;
    static int compare(const void* a, const void* b) {
        // Only the first comparison counts, and only if its second argument is the start of the
        // array. That is where the pivot must have been moved before partitioning begins.
        if (calls++ == 0 && b == base) {
            firstPivot = *static_cast<const int32_t*>(b);
        }
        return compareInts(a, b);
    }
};
int Recorder::calls = 0;
const int32_t* Recorder::base = nullptr;
int32_t Recorder::firstPivot = 0;

TEST(G3Qsort, TrivialInputsNeverCallCompare) {
    std::vector<int32_t> v = {3, 1, 2};
    Recorder::calls = 0;
    G3Qsort(v.data(), 0, 4, Recorder::compare);
    G3Qsort(v.data(), 1, 4, Recorder::compare);
    // An element size of 0 must leave the array alone just like a count of 0 or 1.
    G3Qsort(v.data(), 3, 0, Recorder::compare);
    EXPECT_EQ(Recorder::calls, 0);
    EXPECT_EQ(v, (std::vector<int32_t>{3, 1, 2}));
}

TEST(G3Qsort, EightElementsTakeTheSelectionPassAlone) {
    std::vector<int32_t> v = {5, -1, 7, 7, 0, 3, 9, 2};
    Recorder::calls = 0;
    G3Qsort(v.data(), v.size(), 4, Recorder::compare);
    // Each pass compares the current extreme with all remaining elements, 28 calls in total
    // whatever the input order is. A partitioning step would change this number.
    EXPECT_EQ(Recorder::calls, 7 + 6 + 5 + 4 + 3 + 2 + 1);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
}

TEST(G3Qsort, NineElementsPivotOnTheFifth) {
    // 55 is at index 4, the middle of nine. If the first comparison did not use the array start,
    // firstPivot would stay 0, a value not in the data.
    std::vector<int32_t> v = {90, 80, 70, 60, 55, 40, 30, 20, 10};
    Recorder::calls = 0;
    Recorder::base = v.data();
    Recorder::firstPivot = 0;
    G3Qsort(v.data(), v.size(), 4, Recorder::compare);
    EXPECT_EQ(Recorder::firstPivot, 55);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
}

}  // namespace
