/*
 * Turns a feature set into a 'G' record: an 11-byte head, the points whose angle is not negative,
 * then the image, partial map and uniqueness map the set has. g3_compress_feature sizes the record
 * with estimate_feature_length, allocates, and lets g3_compress_feature_to_buffer drive one
 * G3ByteWriter through these parts in order. The estimate becomes both the writer's capacity and
 * the length reported to the caller, so any change to what is written has to be made in the
 * estimate too. Values a reader would refuse or get back altered, such as positions beyond 12
 * bits, end the write with G3_ERR_FORMAT.
 */
#include <climits>
#include <cstring>

#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_compress_parts.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

// Positions travel in 12 bits, map sizes in one byte each.
constexpr int kMinPosition = -2048;
constexpr int kMaxPosition = 2047;
constexpr int kMaxMapSide = 255;

// Multiplies in 64 bits so that large sides cannot overflow; a side of zero or less counts as no
// cells.
int64_t mapCells(const g3_features* set) {
    return set->map_width > 0 && set->map_height > 0
               ? static_cast<int64_t>(set->map_width) * set->map_height
               : 0;
}

// This count goes into the head and the estimate, so it has to equal the number of points with
// angle >= 0 that the writing loop stores; otherwise a reader would take tail bytes for points.
int storedPoints(const g3_features* set) {
    const int valid = valid_feature_count(set);
    return valid > 0 ? valid : 0;
}

bool fitsPosition(int32_t v) {
    return v >= kMinPosition && v <= kMaxPosition;
}

bool mapSidesFit(const g3_features* set) {
    return set->map_width >= 0 && set->map_width <= kMaxMapSide && set->map_height >= 0 &&
           set->map_height <= kMaxMapSide;
}

// Bits 0..12 response, 13 angle bit 8, 14..16 y bits 8..10, 17 y negative,
// 18..20 x bits 8..10, 21 x negative, 22 polarity.
uint32_t packedWord(const g3_feature_point& p) {
    // The casts expose the two's complement bits. For x = -300 (0xFFFFFED4) the low byte 0xD4 is
    // stored on its own, bits 8..10 give 6 and the sign bit is 1.
    const uint32_t x = static_cast<uint32_t>(p.x);
    const uint32_t y = static_cast<uint32_t>(p.y);
    // An angle up to 359 needs nine bits: 300 is 0x12C, so 0x2C goes into the point's own angle
    // byte and the ninth bit into the word.
    const uint32_t angle = static_cast<uint32_t>(p.angle);
    return (static_cast<uint32_t>(p.response) & 0x1FFFu) | ((angle >> 8) & 1u) << 13 |
           ((y >> 8) & 7u) << 14 | (p.y < 0 ? 1u : 0u) << 17 | ((x >> 8) & 7u) << 18 |
           (p.x < 0 ? 1u : 0u) << 21 | (p.polarity & 1u) << 22;
}

int writeImage(const g3_features* set, G3ByteWriter& writer) {
    // No size is written here: the reader derives it from the head's width and height. Widening
    // before the multiplication keeps it out of int.
    const size_t bytes = static_cast<size_t>(set->width) * set->height;
    return writer.bytes(set->image, bytes) ? G3_OK : G3_ERR_OUTPUT;
}

// Each map carries the grid's two sides, a byte each.
int writeMapSides(const g3_features* set, G3ByteWriter& writer) {
    // Checked before the casts below, since a side of 256 would be stored as 0.
    if (!mapSidesFit(set)) {
        return G3_ERR_FORMAT;
    }
    return writer.u8(static_cast<uint8_t>(set->map_width)) &&
                   writer.u8(static_cast<uint8_t>(set->map_height))
               ? G3_OK
               : G3_ERR_OUTPUT;
}

// Eight cells a byte, the first cell in the lowest bit; a cell is set when not 0.
int writePartialMap(const g3_features* set, G3ByteWriter& writer) {
    const int code = writeMapSides(set, writer);
    if (code != G3_OK) {
        return code;
    }
    // The bits run on across row ends without padding: a 10 by 3 map is 30 bits and takes 4 bytes,
    // as (30 + 7) / 8 in the estimate says.
    unsigned byte = 0;
    int bit = 0;
    for (int y = 0; y < set->map_height; ++y) {
        for (int x = 0; x < set->map_width; ++x) {
            byte |= (set->partial_map[y][x] != 0 ? 1u : 0u) << bit;
            if (++bit == 8) {
                if (!writer.u8(static_cast<uint8_t>(byte))) {
                    return G3_ERR_OUTPUT;
                }
                byte = 0;
                bit = 0;
            }
        }
    }
    // Flushes a last byte that is only partly filled, its unused upper bits 0. When the cells are
    // a multiple of 8 the loop has already written everything.
    return bit == 0 || writer.u8(static_cast<uint8_t>(byte)) ? G3_OK : G3_ERR_OUTPUT;
}

// One byte a cell, written row by row through the row pointers. The sides are written again even
// when a partial map came before, and the reader checks that both agree.
int writeUniquenessMap(const g3_features* set, G3ByteWriter& writer) {
    const int code = writeMapSides(set, writer);
    if (code != G3_OK) {
        return code;
    }
    for (int y = 0; y < set->map_height; ++y) {
        if (!writer.bytes(set->uniqueness_map[y], static_cast<size_t>(set->map_width))) {
            return G3_ERR_OUTPUT;
        }
    }
    return G3_OK;
}

// The order is part of the format, as the reader's readTail takes the parts in the same one. The
// null tests must match those in g3_feature_flags, or the flags would announce a part that is not
// there.
int writeTail(const g3_features* set, G3ByteWriter& writer) {
    int code = set->image != nullptr ? writeImage(set, writer) : G3_OK;
    if (code == G3_OK && set->partial_map != nullptr) {
        code = writePartialMap(set, writer);
    }
    if (code == G3_OK && set->uniqueness_map != nullptr) {
        code = writeUniquenessMap(set, writer);
    }
    return code;
}

}  // namespace

// Each optional part adds its own bit to the plain flag, so a set with all three gives 0x02 | 0x80
// | 0x40 | 0x20 = 0xE2.
uint8_t g3_feature_flags(const g3_features* set) {
    unsigned flag = G3_FLAG_PLAIN;
    if (set->image != nullptr) {
        flag |= G3_FLAG_IMAGE;
    }
    if (set->partial_map != nullptr) {
        flag |= G3_FLAG_PARTIAL_MAP;
    }
    if (set->uniqueness_map != nullptr) {
        flag |= G3_FLAG_UNIQUENESS_MAP;
    }
    return static_cast<uint8_t>(flag);
}

// A set with more points than a reader takes is refused rather than written.
int g3_write_feature_head(const g3_features* set, uint8_t flag, G3ByteWriter& writer) {
    const int stored = storedPoints(set);
    // The same limits are checked by the reader's readHead, so the two must change together.
    if (set->descriptor_type > 3 || set->area > 128 || stored > G3_MAX_STORED_POINTS) {
        return G3_ERR_FORMAT;
    }
    const bool written = writer.u8(G3_FEATURE_MARK) && writer.u8(flag) &&
                         writer.u16(static_cast<uint16_t>(stored)) && writer.u16(set->width) &&
                         writer.u16(set->height) && writer.u8(set->descriptor_type) &&
                         writer.u8(set->area) && writer.u8(set->quality);
    return written ? G3_OK : G3_ERR_OUTPUT;
}

// A position outside the 12 bits would come back as another one, so it is refused.
int g3_write_feature_point(const g3_feature_point& point, int descriptor_length,
                           G3ByteWriter& writer) {
    // Only the upper end of the angle is checked here; g3_compress_feature_to_buffer skips points
    // with a negative angle before calling.
    if (point.polarity > 1 || point.angle > 359 || !fitsPosition(point.x) ||
        !fitsPosition(point.y) || descriptor_length < 0 ||
        descriptor_length > static_cast<int>(sizeof(point.descriptor))) {
        return G3_ERR_FORMAT;
    }
    // Reserving the point as a whole means one space check covers all the stores below.
    unsigned char* at = writer.reserve(G3_POINT_HEAD_SIZE + static_cast<size_t>(descriptor_length));
    if (at == nullptr) {
        return G3_ERR_OUTPUT;
    }
    const uint32_t word = packedWord(point);
    at[0] = static_cast<unsigned char>(point.x);
    at[1] = static_cast<unsigned char>(point.y);
    at[2] = static_cast<unsigned char>(point.angle);
    // Lowest byte first whatever the host's byte order; readPoint puts the word together from
    // at[3] to at[6] the same way.
    for (int i = 0; i < 4; ++i) {
        at[3 + i] = static_cast<unsigned char>(word >> (8 * i));
    }
    at[7] = point.match_count;
    std::memcpy(at + G3_POINT_HEAD_SIZE, point.descriptor, static_cast<size_t>(descriptor_length));
    return G3_OK;
}

// Gives the record's size without writing it: 0 for a null set, a negative code when the size is
// too large for an int.
int estimate_feature_length(const g3_features* set, const g3_option* option) {
    if (set == nullptr) {
        return 0;
    }
    const int64_t point_bytes =
        G3_POINT_HEAD_SIZE + g3_descriptor_length(option, set->descriptor_type);
    int64_t total = G3_FEATURE_HEAD_SIZE + storedPoints(set) * point_bytes;
    total += set->image != nullptr ? static_cast<int64_t>(set->width) * set->height : 0;
    // The 2 stands for the map's side bytes, and adding 7 rounds the bits up to whole bytes.
    total += set->partial_map != nullptr ? 2 + (mapCells(set) + 7) / 8 : 0;
    total += set->uniqueness_map != nullptr ? 2 + mapCells(set) : 0;
    // Leaves room for the slack, so that estimate + G3_RECORD_SLACK in g3_compress_feature still
    // fits an int.
    return total > INT_MAX - G3_RECORD_SLACK ? G3_ERR_FORMAT : static_cast<int>(total);
}

// Returns the number of bytes written or a negative code. A capacity of zero or less gives the
// writer no room, so the head already fails with G3_ERR_OUTPUT.
int g3_compress_feature_to_buffer(const g3_features* set, unsigned char* buffer, int capacity,
                                  const g3_option* option) {
    if (set == nullptr || buffer == nullptr || option == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    G3ByteWriter writer(buffer, capacity > 0 ? static_cast<size_t>(capacity) : 0);
    int code = g3_write_feature_head(set, g3_feature_flags(set), writer);
    const int descriptor_length = g3_descriptor_length(option, set->descriptor_type);
    for (int i = 0; code == G3_OK && i < set->point_count; ++i) {
        if (set->points[i].angle >= 0) {
            code = g3_write_feature_point(set->points[i], descriptor_length, writer);
        }
    }
    if (code == G3_OK) {
        code = writeTail(set, writer);
    }
    return code == G3_OK ? static_cast<int>(writer.written()) : code;
}

// With out null this only reports the length, so a caller can ask for the size first.
int g3_compress_feature(const g3_features* set, unsigned char** out, int* length,
                        const g3_option* option) {
    if (set == nullptr || length == nullptr || option == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    const int estimate = estimate_feature_length(set, option);
    if (estimate < 0) {
        return estimate;
    }
    *length = estimate;
    if (out == nullptr) {
        return G3_OK;
    }
    unsigned char* buffer = static_cast<unsigned char*>(KSAlloc(estimate + G3_RECORD_SLACK));
    if (buffer == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    // The writer gets the estimate without the slack as its limit, so a record outgrowing its
    // estimate fails here. Whatever the cause, the caller sees G3_ERR_FORMAT.
    if (g3_compress_feature_to_buffer(set, buffer, estimate, option) < 0) {
        KSFree(buffer);
        *out = nullptr;
        return G3_ERR_FORMAT;
    }
    *out = buffer;
    return G3_OK;
}
