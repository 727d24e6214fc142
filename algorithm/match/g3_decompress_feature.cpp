/*
 * Rebuilds a feature set from a 'G' record. g3_decompress_feature validates the head, checks that
 * the announced points fit the bytes left, allocates the set, and then has readPoints and readTail
 * draw on one G3ByteReader in the order the record was written. A malformed part frees the
 * half-built set, while an image or map that merely cannot be allocated stays null and reading
 * goes on. The option must give the same descriptor length as the writer's, because the record
 * does not store it. The result is the number of bytes consumed, which tells a caller where the
 * next data starts.
 */
#include <cstring>

#include "algorithm/image/g3_sys.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_compress_parts.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

// The head's fields after the mark, which readHead checks but does not keep.
struct Head {
    uint8_t flag;
    uint16_t count;
    uint16_t width;
    uint16_t height;
    uint8_t descriptor_type;
    uint8_t area;
    uint8_t quality;
};

bool readHead(G3ByteReader& reader, Head& head) {
    uint8_t mark = 0;
    const bool read = reader.u8(mark) && reader.u8(head.flag) && reader.u16(head.count) &&
                      reader.u16(head.width) && reader.u16(head.height) &&
                      reader.u8(head.descriptor_type) && reader.u8(head.area) &&
                      reader.u8(head.quality);
    // These limits mirror g3_write_feature_head. The count has to be bounded here because it later
    // sizes the allocation.
    return read && mark == G3_FEATURE_MARK && is_compatible_features(head.flag) != 0 &&
           head.count <= G3_MAX_STORED_POINTS && head.descriptor_type <= 3 && head.area <= 128;
}

// g3_feature_flags puts 2 in the low four bits, so for its records the high bit alone decides; a
// low half of 3 announces an image as well.
bool hasImage(uint8_t flag) {
    return (flag & G3_FLAG_IMAGE) != 0 || (flag & 0x0F) == 3;
}

// The sign bit sets every bit from 11 up, so -2048..2047 come back as written.
int32_t position(unsigned low, uint32_t word, int shift) {
    // For -300 the low byte 0xD4 and upper bits 6 give 0x6D4, and the sign fill turns that into
    // 0xFFFFFED4, which is -300 again.
    uint32_t v = low | ((word >> shift) & 7u) << 8;
    if (((word >> (shift + 3)) & 1u) != 0) {
        v |= ~0x7FFu;
    }
    return static_cast<int32_t>(v);
}

// False for an angle beyond 359.
bool readPoint(const unsigned char* at, int descriptor_length, g3_feature_point& point) {
    const uint32_t word = static_cast<uint32_t>(at[3]) | static_cast<uint32_t>(at[4]) << 8 |
                          static_cast<uint32_t>(at[5]) << 16 | static_cast<uint32_t>(at[6]) << 24;
    point.x = position(at[0], word, 18);
    point.y = position(at[1], word, 14);
    // Nine bits can hold up to 511, hence the range check at the end.
    point.angle = static_cast<int16_t>(at[2] | ((word >> 13) & 1u) << 8);
    point.response = static_cast<int32_t>(word & 0x1FFFu);
    point.polarity = static_cast<uint8_t>((word >> 22) & 1u);
    point.match_count = at[7];
    std::memcpy(point.descriptor, at + G3_POINT_HEAD_SIZE, static_cast<size_t>(descriptor_length));
    return point.angle <= 359;
}

bool readPoints(G3ByteReader& reader, int descriptor_length, g3_features* set) {
    for (int i = 0; i < set->point_count; ++i) {
        const unsigned char* at =
            reader.take(G3_POINT_HEAD_SIZE + static_cast<size_t>(descriptor_length));
        if (at == nullptr || !readPoint(at, descriptor_length, set->points[i])) {
            return false;
        }
    }
    return true;
}

// An image that cannot be allocated is left out; its bytes are passed over.
bool readImage(G3ByteReader& reader, g3_features* set) {
    const size_t bytes = static_cast<size_t>(set->width) * set->height;
    // Taken before the allocation so that the reader stands at the next part even when no memory
    // is available.
    const unsigned char* at = reader.take(bytes);
    if (at == nullptr) {
        return false;
    }
    if (bytes != 0) {
        set->image = static_cast<uint8_t*>(KSAlloc(bytes));
        if (set->image != nullptr) {
            std::memcpy(set->image, at, bytes);
        }
    }
    return true;
}

// Both maps describe one grid: a second map of another size is refused.
bool readMapSides(G3ByteReader& reader, g3_features* set, bool first) {
    uint8_t width = 0;
    uint8_t height = 0;
    if (!reader.u8(width) || !reader.u8(height)) {
        return false;
    }
    if (!first && (width != set->map_width || height != set->map_height)) {
        return false;
    }
    set->map_width = width;
    set->map_height = height;
    return true;
}

bool readPartialMap(G3ByteReader& reader, g3_features* set) {
    if (!readMapSides(reader, set, true)) {
        return false;
    }
    // A map with a zero side has no cells: no bits are taken and the loop below does not run.
    const size_t cells = static_cast<size_t>(set->map_width) * set->map_height;
    const unsigned char* bits = reader.take((cells + 7) / 8);
    if (bits == nullptr) {
        return false;
    }
    set->partial_map = G3AllocByteImage(set->map_width, set->map_height);
    // Indexing through row 0 treats the rows as one continuous block, which G3AllocByteImage has
    // to provide. Cell 10 comes from bit 2 of byte 1.
    for (size_t i = 0; set->partial_map != nullptr && i < cells; ++i) {
        set->partial_map[0][i] = static_cast<unsigned char>((bits[i / 8] >> (i % 8)) & 1u);
    }
    return true;
}

bool readUniquenessMap(G3ByteReader& reader, g3_features* set, bool first) {
    if (!readMapSides(reader, set, first)) {
        return false;
    }
    const size_t cells = static_cast<size_t>(set->map_width) * set->map_height;
    const unsigned char* bytes = reader.take(cells);
    if (bytes == nullptr) {
        return false;
    }
    set->uniqueness_map = G3AllocByteImage(set->map_width, set->map_height);
    // With no cells there may be no row 0 to copy into, so the row is not touched then.
    if (set->uniqueness_map != nullptr && cells != 0) {
        std::memcpy(set->uniqueness_map[0], bytes, cells);
    }
    return true;
}

// Parts are read strictly in the writer's order. The uniqueness map counts as the first map only
// if no partial map set the sides before it.
bool readTail(G3ByteReader& reader, uint8_t flag, g3_features* set) {
    const bool partial = (flag & G3_FLAG_PARTIAL_MAP) != 0;
    return (!hasImage(flag) || readImage(reader, set)) &&
           (!partial || readPartialMap(reader, set)) &&
           ((flag & G3_FLAG_UNIQUENESS_MAP) == 0 || readUniquenessMap(reader, set, !partial));
}

}  // namespace

int g3_decompress_feature(g3_features** out, const void* record, int length,
                          const g3_option* option) {
    if (out == nullptr || record == nullptr || option == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    // A length of zero or less makes an empty reader, which then fails as a malformed head.
    G3ByteReader reader(record, length > 0 ? static_cast<size_t>(length) : 0);
    Head head{};
    if (!readHead(reader, head)) {
        return G3_ERR_FORMAT;
    }
    const int descriptor_length = g3_descriptor_length(option, head.descriptor_type);
    // Refuses a record too short for its count before anything is allocated: 100 bytes left at 40
    // bytes a point allow a count of 2 at most.
    if (reader.left() / (G3_POINT_HEAD_SIZE + static_cast<size_t>(descriptor_length)) <
        head.count) {
        return G3_ERR_FORMAT;
    }
    *out = nullptr;
    g3_features* set = g3_alloc_features(head.count);
    if (set == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    // Filled in before reading, because readPoints loops up to point_count and readImage computes
    // its size from width and height.
    set->point_count = head.count;
    set->width = head.width;
    set->height = head.height;
    set->descriptor_type = head.descriptor_type;
    set->area = head.area;
    set->quality = head.quality;
    if (!readPoints(reader, descriptor_length, set) || !readTail(reader, head.flag, set)) {
        g3_free_features(set);
        return G3_ERR_FORMAT;
    }
    *out = set;
    return static_cast<int>(reader.consumed());
}
