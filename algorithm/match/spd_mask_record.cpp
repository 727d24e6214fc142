/*
 * Saves the average and counters of an spd_mask_info as a byte record, restores them, and applies
 * a mask to keypoints. Packing and unpacking share one layout: a six-byte head, the average, then
 * the counters at four bits each. The record carries only the pixel count of the average, so
 * unpacking needs a state already initialised to matching sizes.
 */
#include <cstring>

#include "algorithm/match/spd_mask.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_bytes.h"

namespace {

constexpr uint8_t kVersion = 1;

size_t averageSize(const spd_mask_info* s) {
    return static_cast<size_t>(s->width) * static_cast<size_t>(s->height);
}

size_t counterCount(const spd_mask_info* s) {
    return static_cast<size_t>(s->mask_width) * static_cast<size_t>(s->mask_height);
}

// Two counters a byte, the even one high; an odd count leaves the last low nibble 0.
void packCounters(const unsigned char* counters, size_t count, unsigned char* out) {
    // Counters 3, 5, 2 become the bytes 0x35 and 0x20. Four bits are enough because a counter
    // stops at 5.
    for (size_t i = 0; i < count; i += 2) {
        const unsigned char low = i + 1 < count ? counters[i + 1] : 0;
        out[i / 2] = static_cast<unsigned char>((counters[i] << 4) | (low & 0x0F));
    }
}

bool countersFit(const unsigned char* packed, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // A nibble can hold up to 15, so 6..15 has to be ruled out here. The spare nibble of an
        // odd count is not looked at.
        const unsigned char c = (i % 2 == 0) ? packed[i / 2] >> 4 : packed[i / 2] & 0x0F;
        if (c > SPD_MAX_COUNTER) {
            return false;
        }
    }
    return true;
}

void unpackCounters(const unsigned char* packed, size_t count, unsigned char* counters) {
    for (size_t i = 0; i < count; ++i) {
        counters[i] = (i % 2 == 0) ? packed[i / 2] >> 4 : packed[i / 2] & 0x0F;
    }
}

}  // namespace

int pack_spd_mask_info(const spd_mask_info* state, unsigned char** record, int* length) {
    if (state == nullptr || length == nullptr || state->initialised == 0 ||
        state->average == nullptr) {
        return SPD_NO_STATE;
    }
    const size_t l = averageSize(state);
    // The head is 1 + 1 + 4 bytes. An average of 100 pixels with a map of 121 cells takes 6 + 100
    // + 61 = 167 bytes.
    const size_t total = SPD_RECORD_HEAD + l + (counterCount(state) + 1) / 2;
    *length = static_cast<int>(total);
    if (record == nullptr) {
        return SPD_OK;
    }
    unsigned char* out = static_cast<unsigned char*>(KSAlloc(total));
    if (out == nullptr) {
        return SPD_NO_MEMORY;
    }
    G3ByteWriter w(out, total);
    w.u8(kVersion);
    w.u8(static_cast<uint8_t>(state->frame_count));
    w.u32(static_cast<uint32_t>(l));
    w.bytes(state->average, l);
    // After the head and the average, the space left is exactly the packed counters.
    packCounters(state->counters, counterCount(state), w.reserve(w.left()));
    *record = out;
    return SPD_OK;
}

// The stored average must be the state's frame size, the record must hold the
// state's whole counter map, and every count must be one a state can reach.
int unpack_spd_mask_info(const unsigned char* record, size_t length, spd_mask_info* state) {
    if (state == nullptr || state->initialised == 0 || record == nullptr) {
        return SPD_NO_STATE;
    }
    const size_t l = averageSize(state);
    const size_t count = counterCount(state);
    G3ByteReader r(record, length);
    uint8_t version = 0;
    uint8_t frames = 0;
    uint32_t stored = 0;
    if (!r.u8(version)) {
        return SPD_BAD_RECORD;
    }
    if (version == 0) {
        return SPD_OK;
    }
    const unsigned char* average = nullptr;
    const unsigned char* counters = nullptr;
    // The order matters: the stored size must equal the state's before that many bytes are taken.
    // Both pointers refer into the record, and bytes after the counters are ignored.
    if (!r.u8(frames) || !r.u32(stored) || stored != l || (average = r.take(l)) == nullptr ||
        (counters = r.take((count + 1) / 2)) == nullptr) {
        return SPD_BAD_RECORD;
    }
    if (frames < 1 || frames > SPD_MAX_COUNTER || !countersFit(counters, count)) {
        return SPD_BAD_RECORD;
    }
    // Allocation waits until every check has passed; if it fails, the count and the counters are
    // still the old ones.
    if (state->average == nullptr &&
        (state->average = static_cast<unsigned char*>(KSAlloc(l))) == nullptr) {
        return SPD_NO_MEMORY;
    }
    state->frame_count = frames;
    std::memcpy(state->average, average, l);
    unpackCounters(counters, count, state->counters);
    return SPD_OK;
}

int g3_revoke_features_by_spd_mask(const unsigned char* const* mask, int mask_width,
                                   int mask_height, g3_features* features) {
    if (mask == nullptr || features == nullptr || features->point_count <= 0) {
        return 0;
    }
    int revoked = 0;
    for (int i = 0; i < features->point_count; ++i) {
        g3_feature_point& p = features->points[i];
        // Coordinates index the mask directly, so they must be in mask pixels. A skipped point
        // still counts in the percentage.
        if (p.x < 0 || p.y < 0 || p.x >= mask_width || p.y >= mask_height) {
            continue;
        }
        if (mask[p.y][p.x] != 0) {
            // The point stays in the array with angle -1 as its mark, so point_count does not
            // change.
            p.angle = -1;
            ++revoked;
        }
    }
    // The division truncates: 1 of 3 gives 33, and 1 of 200 gives 0 although a point was revoked.
    return revoked * 100 / features->point_count;
}
