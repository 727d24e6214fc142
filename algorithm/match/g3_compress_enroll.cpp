/*
 * Packs the views of an enrolled template into one record and reads such a record back. Writing
 * first runs an estimate that adds up the sizes of the views with enough valid points, then
 * allocates, writes the fixed head and appends those views. The count in the head and the choice
 * of views written rest on the same point threshold, so the two must change together. Reading
 * checks the head and then lets the bytes used by one view set the start of the next.
 */
#include <climits>
#include <cstring>

#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_compress_parts.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr int kRecordByteOffset = 13;

void freeViews(g3_enroll_feature* ef, int count) {
    for (int i = 0; i < count; ++i) {
        g3_free_features(ef->views[i]);
        ef->views[i] = nullptr;
    }
}

}  // namespace

bool g3_keeps_view(const g3_features* view, const g3_option* option) {
    return valid_feature_count(view) >= option->min_match_points;
}

// Bytes 4 to 39 are zero but for the record byte; the envelope fills the check
// value and the easy-mode counter later.
void g3_write_enroll_head(const g3_enroll_feature* ef, uint16_t kept, unsigned char* head) {
    std::memset(head, 0, G3_ENROLL_HEAD_SIZE);
    G3ByteWriter writer(head, G3_ENROLL_HEAD_SIZE);
    writer.u8(G3_ENROLL_MARK);
    writer.u8(G3_FLAG_PLAIN);
    writer.u16(kept);
    head[kRecordByteOffset] = ef->record_byte;
}

// Returns the bytes of the kept views without the head, and their number through kept. Views below
// min_points are skipped, but a null or wrongly sized view fails the whole estimate, which is what
// lets the writing loop use the views without checking them again.
int estimate_enroll_feature_length(const g3_enroll_feature* ef, uint16_t* kept, int min_points,
                                   const g3_option* option) {
    if (ef == nullptr) {
        return 0;
    }
    if (ef->view_count <= 0) {
        if (kept != nullptr) {
            *kept = static_cast<uint16_t>(ef->view_count);
        }
        return 0;
    }
    if (ef->views == nullptr) {
        return G3_ERR_FORMAT;
    }
    // Summed in 64 bits so that large views cannot wrap the total before it is compared with the
    // limit below.
    int64_t total = 0;
    uint16_t count = 0;
    for (int i = 0; i < ef->view_count; ++i) {
        const g3_features* view = ef->views[i];
        if (view == nullptr || g3_is_valid_feature_size(view->point_count) == 0) {
            return G3_ERR_FORMAT;
        }
        if (valid_feature_count(view) >= min_points) {
            const int length = estimate_feature_length(view, option);
            if (length < 0) {
                return G3_ERR_FORMAT;
            }
            total += length;
            ++count;
        }
    }
    // The caller adds the head and the slack to this total in int arithmetic, so both must still
    // fit.
    if (total > INT_MAX - G3_ENROLL_HEAD_SIZE - G3_RECORD_SLACK) {
        return G3_ERR_FORMAT;
    }
    if (kept != nullptr) {
        *kept = count;
    }
    return static_cast<int>(total);
}

int g3_compress_enroll_feature(const g3_enroll_feature* ef, unsigned char** out, int* length,
                               const g3_option* option) {
    if (ef == nullptr || length == nullptr || option == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    if (g3_is_valid_enroll_size(ef->view_count) == 0 || ef->views == nullptr) {
        return G3_ERR_FORMAT;
    }
    uint16_t kept = 0;
    const int views = estimate_enroll_feature_length(ef, &kept, option->min_match_points, option);
    if (views < 0) {
        return G3_ERR_FORMAT;
    }
    *length = G3_ENROLL_HEAD_SIZE + views;
    if (out == nullptr) {
        return G3_OK;
    }
    // The slack is room behind the record and is not part of the length reported.
    unsigned char* buffer = static_cast<unsigned char*>(KSAlloc(*length + G3_RECORD_SLACK));
    if (buffer == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    g3_write_enroll_head(ef, kept, buffer);
    int offset = G3_ENROLL_HEAD_SIZE;
    for (int i = 0; i < ef->view_count; ++i) {
        if (!g3_keeps_view(ef->views[i], option)) {
            continue;
        }
        const int written =
            g3_compress_feature_to_buffer(ef->views[i], buffer + offset, *length - offset, option);
        if (written < 0) {
            KSFree(buffer);
            *out = nullptr;
            return written;
        }
        offset += written;
    }
    *out = buffer;
    return G3_OK;
}

// A view that fails leaves every slot null, those read so far freed. The views
// follow the head back to back, so each starts where the last one ended.
int g3_decompress_enroll_feature(g3_enroll_feature* ef, const void* record, int length,
                                 const g3_option* option) {
    if (ef == nullptr || record == nullptr || option == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    const unsigned char* start = static_cast<const unsigned char*>(record);
    G3ByteReader reader(start, length > 0 ? static_cast<size_t>(length) : 0);
    const unsigned char* head = reader.take(G3_ENROLL_HEAD_SIZE);
    if (head == nullptr) {
        return G3_ERR_FORMAT;
    }
    // The count is stored low byte first: bytes 44 and 1 give 44 + 256 = 300.
    const int count = head[2] | head[3] << 8;
    if (head[0] != G3_ENROLL_MARK || is_compatible_features(head[1]) == 0 ||
        g3_is_valid_enroll_size(count) == 0) {
        return G3_ERR_FORMAT;
    }
    ef->view_count = count;
    ef->record_byte = head[kRecordByteOffset];
    // The caller's views array must have room for count entries. What the slots held before is
    // overwritten, not freed.
    for (int i = 0; i < count; ++i) {
        ef->views[i] = nullptr;
    }
    for (int i = 0; i < count; ++i) {
        const int read = g3_decompress_feature(&ef->views[i], start + reader.consumed(),
                                               static_cast<int>(reader.left()), option);
        if (read < 0) {
            // Views 0 to i - 1 were read before this one; view_count and record_byte keep the
            // values from the head.
            freeViews(ef, i);
            return read;
        }
        reader.take(static_cast<size_t>(read));
    }
    return G3_OK;
}
