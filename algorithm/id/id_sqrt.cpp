#include <cstddef>
#include <cstdint>

#include "algorithm/id/idsys.h"

namespace idsys {

namespace {

// Largest r with r x r not above x, by bisection (usable at compile time).
constexpr uint64_t floorRoot(uint64_t x) {
    uint64_t lo = 0;
    uint64_t hi = x < 2 ? x : (x < (1ULL << 62) ? x / 2 + 1 : 1ULL << 32);
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo + 1) / 2;
        if (mid <= x / mid) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

// The r with r^2 - r < x <= r^2 + r (half-way points are never integers).
constexpr uint64_t nearestRoot(uint64_t x) {
    const uint64_t r = floorRoot(x);
    return x > r * r + r ? r + 1 : r;
}

// Entry k holds the nearest root of first + k x bucket, 256 stored as 255.
template <size_t N>
constexpr std::array<uint8_t, N> rootTable(uint32_t first, uint32_t bucket) {
    std::array<uint8_t, N> table{};
    for (size_t k = 0; k < N; ++k) {
        const uint64_t r = nearestRoot(first + k * bucket);
        table[k] = static_cast<uint8_t>(r > 255 ? 255 : r);
    }
    return table;
}

// Entry k is round(65536 x 2^(k/2)), the nearest root of 2^(32 + k).
constexpr std::array<int32_t, 5> scaleTable() {
    std::array<int32_t, 5> table{};
    for (size_t k = 0; k < table.size(); ++k) {
        table[k] = static_cast<int32_t>(nearestRoot(1ULL << (32 + k)));
    }
    return table;
}

int highBit(uint32_t x) {
    return 31 - __builtin_clz(x);
}

// The nearest root, walked to from an estimate r.
int correctRoot(int x, int r) {
    for (;;) {
        int d = r * r - x;
        while (d > 0) {
            if (d < r) {
                return r;
            }
            --r;
            d = r * r - x;
        }
        if (x - r * r <= r) {
            return r;
        }
        ++r;
    }
}

// Root of the 16-bit mantissa m (32,768..65,535) from the last table, which may
// reach 256.
int mantissaRoot(int m) {
    const int s = IDSqrt16[(m >> 7) - 128];
    return m > s * (s + 1) ? s + 1 : s;
}

int scaledEstimate(int root, int k) {
    return (root * MUL_TBL_2E16[k] + 0x8000) >> 16;
}

// The truncated root digit by digit from the highest power of 4 not above x
// (none for x below 1, giving 0).
template <typename T>
T bitRoot(T x, T bit) {
    while (bit != 0 && bit > x) {
        bit >>= 2;
    }
    T result = 0;
    while (bit != 0) {
        if (x >= result + bit) {
            x -= result + bit;
            result = (result >> 1) + bit;
        } else {
            result >>= 1;
        }
        bit >>= 2;
    }
    return result;
}

// Arguments past a table-driven range still get their nearest root.
int wideRoot(int x) {
    return x < 0 ? 0 : static_cast<int>(nearestRoot(static_cast<uint64_t>(x)));
}

}  // namespace

constexpr std::array<uint8_t, 256> IDSqrt8 = rootTable<256>(0, 1);
constexpr std::array<uint8_t, 48> IDSqrt10 = rootTable<48>(256, 16);
constexpr std::array<uint8_t, 96> IDSqrt12 = rootTable<96>(1024, 32);
constexpr std::array<uint8_t, 192> IDSqrt14 = rootTable<192>(4096, 64);
constexpr std::array<uint8_t, 384> IDSqrt16 = rootTable<384>(16384, 128);
constexpr std::array<int32_t, 5> MUL_TBL_2E16 = scaleTable();

int IDsqrt_2e8(int x) {
    if (x < 256) {
        return x < 0 ? 0 : IDSqrt8[x];
    }
    int s;
    if (x < 1024) {
        s = IDSqrt10[(x >> 4) - 16];
    } else if (x < 4096) {
        s = IDSqrt12[(x >> 5) - 32];
    } else if (x < 16384) {
        s = IDSqrt14[(x >> 6) - 64];
    } else if (x < 65536) {
        s = IDSqrt16[(x >> 7) - 128];
    } else {
        return wideRoot(x);
    }
    return x > s * (s + 1) ? s + 1 : s;
}

int IDsqrt_2e10(int x) {
    if (x <= 65025) {
        return IDsqrt_2e8(x);
    }
    if (x >= (1 << 20)) {
        return wideRoot(x);
    }
    const int k = highBit(static_cast<uint32_t>(x)) - 15;
    return correctRoot(x, scaledEstimate(mantissaRoot(x >> k), k));
}

int IDsqrt_2e12(int x) {
    if (x <= 1046529) {
        return IDsqrt_2e10(x);
    }
    if (x >= (1 << 24)) {
        return wideRoot(x);
    }
    const int k = highBit(static_cast<uint32_t>(x)) - 19;
    return correctRoot(x, scaledEstimate(IDsqrt_2e10(x >> k), k));
}

uint32_t isqrt(uint32_t x) {
    return bitRoot<uint32_t>(x, 1U << 30);
}

// Starts from 2^62 rather than 2^30: the same steps below 2^32, and a true root
// above it.
int64_t isqrt_v2(int64_t x) {
    return bitRoot<int64_t>(x, int64_t{1} << 62);
}

}  // namespace idsys
