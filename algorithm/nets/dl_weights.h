#ifndef ALGORITHM_NETS_DL_WEIGHTS_H
#define ALGORITHM_NETS_DL_WEIGHTS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// A read-only weight table, or the part of one that a layer may use: `count`
// little-endian signed 32-bit values from `values`, with no alignment asked.
// Layers read only inside it and refuse a view too short for their shape.
struct dl_weights {
    const void* values;
    size_t count;
};

// Value `index` of the view; the caller has checked index < w.count.
inline int32_t dl_weight(dl_weights w, size_t index) {
    uint32_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(w.values) + index * sizeof v, sizeof v);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return static_cast<int32_t>(v);
}

// The values from `offset` on, at most `count` of them; empty past the end.
inline dl_weights dl_weights_slice(dl_weights w, size_t offset, size_t count) {
    if (offset > w.count) {
        return dl_weights{w.values, 0};
    }
    const size_t left = w.count - offset;
    return dl_weights{static_cast<const unsigned char*>(w.values) + offset * sizeof(int32_t),
                      count < left ? count : left};
}

// What follows a layer that consumed `consumed` values.
inline dl_weights dl_weights_after(dl_weights w, size_t consumed) {
    return dl_weights_slice(w, consumed, SIZE_MAX);
}

#endif
