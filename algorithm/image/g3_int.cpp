#include <algorithm>
#include <cstdint>

#include "algorithm/image/g3_sys.h"

namespace {

uint32_t wrapped(int a) {
    return static_cast<uint32_t>(a);
}

// The caller passes at least one value; a count below one reads values[0] alone.
template <typename T>
const T* end(const T* values, int count) {
    return values + std::max(count, 1);
}

}  // namespace

int G3IntMin(const int32_t* values, int count) {
    return *std::min_element(values, end(values, count));
}

int G3IntMax(const int32_t* values, int count) {
    return *std::max_element(values, end(values, count));
}

int G3ByteMin(const unsigned char* data, int length) {
    return *std::min_element(data, end(data, length));
}

int G3ByteMax(const unsigned char* data, int length) {
    return *std::max_element(data, end(data, length));
}

int G3SqrInt(int a) {
    return static_cast<int>(wrapped(a) * wrapped(a));
}

// The most negative value has no positive counterpart and maps to itself.
int G3AbsInt(int a) {
    return a >= 0 ? a : static_cast<int>(0u - wrapped(a));
}
