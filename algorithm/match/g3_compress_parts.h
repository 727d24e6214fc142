#ifndef ALGORITHM_MATCH_G3_COMPRESS_PARTS_H
#define ALGORITHM_MATCH_G3_COMPRESS_PARTS_H

#include <cstdint>

#include "algorithm/features/g3_features.h"
#include "algorithm/platform/g3_bytes.h"
#include "algorithm/platform/g3_option.h"

// Pieces of a 'G' record, shared by the writers and the reader.

enum : uint8_t {
    G3_FEATURE_MARK = 0x47,  // 'G'
    G3_ENROLL_MARK = 0x45,   // 'E'
    G3_FLAG_PLAIN = 0x02,
    G3_FLAG_IMAGE = 0x80,
    G3_FLAG_PARTIAL_MAP = 0x40,
    G3_FLAG_UNIQUENESS_MAP = 0x20,
};

// The flag byte announcing what follows the set's points.
uint8_t g3_feature_flags(const g3_features* set);
// The 11-byte head with the given flag byte: 0, -1001 for a set the format cannot
// hold, -1028 when the writer is full.
int g3_write_feature_head(const g3_features* set, uint8_t flag, G3ByteWriter& writer);
// One stored point: 0, -1001 for a point the format cannot hold, -1028 when the
// writer is full.
int g3_write_feature_point(const g3_feature_point& point, int descriptor_length,
                           G3ByteWriter& writer);

// Whether an 'E' record stores the view: enough points that are not revoked.
bool g3_keeps_view(const g3_features* view, const g3_option* option);
// The 40-byte 'E' head for `kept` stored views.
void g3_write_enroll_head(const g3_enroll_feature* ef, uint16_t kept, unsigned char* head);

#endif
