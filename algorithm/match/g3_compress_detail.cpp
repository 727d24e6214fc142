/*
 * Converts match details, and lists of them with their feature sets, to byte records and back. A
 * detail points at feature points inside two sets, so the record holds positions in those sets'
 * arrays, and the reader needs the same sets to turn them into pointers again. A list record has a
 * head, then the feature records, then the details, because a detail can only be resolved once its
 * set has been read. The allocating writers measure first and then fill a buffer of exactly that
 * length. The list functions pair entry i with view i of the enrolled feature.
 */
#include "algorithm/match/g3_compress_detail.h"

#include <cstdint>

#include "algorithm/match/g3_compress.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_bytes.h"
#include "algorithm/platform/g3_result.h"

namespace {

// Position of the point in the set's array, or -1 when it is not one of its points.
int indexIn(const g3_features* set, const g3_feature_point* point) {
    if (set == nullptr || point == nullptr || set->points == nullptr) {
        return -1;
    }
    // Compared as integers, because the point may come from an unrelated array, where ordering raw
    // pointers is not defined. The remainder test rejects an address in the middle of a point.
    const uintptr_t first = reinterpret_cast<uintptr_t>(set->points);
    const uintptr_t at = reinterpret_cast<uintptr_t>(point);
    if (at < first || (at - first) % sizeof(g3_feature_point) != 0) {
        return -1;
    }
    const uintptr_t index = (at - first) / sizeof(g3_feature_point);
    return index < static_cast<uintptr_t>(set->point_count) ? static_cast<int>(index) : -1;
}

bool storable(const g3_match_detail* detail) {
    // The unsigned cast also rejects negative counts: -1 becomes 4294967295.
    return static_cast<uint32_t>(detail->pair_count) <= G3_MAX_STORED_PAIRS;
}

// Has to agree with what writeDetail puts out: two 32-bit and five 16-bit fields make 18 bytes of
// head, and a pair adds 4 for its distance and 2 for each index. Three pairs thus take 18 + 24 =
// 42 bytes.
int detailLength(const g3_match_detail* detail) {
    return G3_DETAIL_HEAD_SIZE + G3_DETAIL_PAIR_SIZE * detail->pair_count;
}

// Returns the bytes written or a negative code. A point that is not in its set is discovered only
// while the indices are being written, so after a failure the buffer may hold part of a record.
int writeDetail(const g3_match_detail* d, G3ByteWriter& w, const g3_features* R,
                const g3_features* P) {
    if (!storable(d) ||
        (d->pair_count > 0 && (d->ref_points == nullptr || d->probe_points == nullptr))) {
        return G3_ERR_FORMAT;
    }
    // Checking the full length once is what allows the writes below to ignore their results.
    if (w.left() < static_cast<size_t>(detailLength(d))) {
        return G3_ERR_OUTPUT;
    }
    w.u32(static_cast<uint32_t>(d->pair_count));
    w.u32(d->score);
    // Signed values are stored as their 16-bit pattern, so -5 goes out as 65531 and the reader's
    // cast restores it.
    w.u16(static_cast<uint16_t>(d->rotation));
    w.u16(static_cast<uint16_t>(d->offset_x));
    w.u16(static_cast<uint16_t>(d->offset_y));
    w.u16(static_cast<uint16_t>(d->reused_score));
    w.u16(static_cast<uint16_t>(d->reused_pairs));
    // The distances come first as one run, followed by the index pairs; readDetail relies on this
    // order. Without a distance array zeros are stored, so the layout does not change.
    for (int i = 0; i < d->pair_count; ++i) {
        w.u32(static_cast<uint32_t>(d->distances != nullptr ? d->distances[i] : 0));
    }
    for (int i = 0; i < d->pair_count; ++i) {
        const int r = indexIn(R, d->ref_points[i]);
        const int p = indexIn(P, d->probe_points[i]);
        if (r < 0 || p < 0 || r > INT16_MAX || p > INT16_MAX) {
            return G3_ERR_FORMAT;
        }
        w.u16(static_cast<uint16_t>(r));
        w.u16(static_cast<uint16_t>(p));
    }
    return detailLength(d);
}

// The stored pair count of the record at the reader, without consuming it.
bool peekPairs(const G3ByteReader& at, uint32_t& n) {
    G3ByteReader copy = at;
    return copy.u32(n);
}

// Fills a detail whose arrays already have space for room pairs and returns the bytes consumed.
// The pointers it stores lead into R and P, so both sets have to outlive the detail.
int readDetail(g3_match_detail* d, G3ByteReader& r, const g3_features* R, const g3_features* P,
               int room) {
    uint32_t n = 0;
    // The count is limited before it enters the length calculation, and the length is checked
    // before anything is consumed, so the reads further down cannot run short.
    if (!peekPairs(r, n) || n > G3_MAX_STORED_PAIRS || n > static_cast<uint32_t>(room) ||
        r.left() < G3_DETAIL_HEAD_SIZE + G3_DETAIL_PAIR_SIZE * static_cast<size_t>(n)) {
        return G3_ERR_FORMAT;
    }
    // A record without pairs needs neither the sets nor the point arrays.
    if (n > 0 &&
        (R == nullptr || P == nullptr || d->ref_points == nullptr || d->probe_points == nullptr)) {
        return G3_ERR_ARGUMENT;
    }
    const size_t start = r.consumed();
    uint32_t score = 0;
    uint16_t rotation = 0, dx = 0, dy = 0, reused_score = 0, reused_pairs = 0;
    r.u32(n);
    r.u32(score);
    r.u16(rotation);
    r.u16(dx);
    r.u16(dy);
    r.u16(reused_score);
    r.u16(reused_pairs);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t distance = 0;
        r.u32(distance);
        if (d->distances != nullptr) {
            d->distances[i] = static_cast<int32_t>(distance);
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t ri = 0, pi = 0;
        r.u16(ri);
        r.u16(pi);
        // An index from the record must be checked before it becomes a pointer. On a mismatch the
        // distances and some points may already be overwritten, while the pair count and the other
        // head fields still have their old values.
        if (ri >= R->point_count || pi >= P->point_count) {
            return G3_ERR_FORMAT;
        }
        d->ref_points[i] = &R->points[ri];
        d->probe_points[i] = &P->points[pi];
    }
    d->pair_count = static_cast<int32_t>(n);
    d->score = score;
    d->rotation = static_cast<int16_t>(rotation);
    d->offset_x = static_cast<int16_t>(dx);
    d->offset_y = static_cast<int16_t>(dy);
    d->reused_score = static_cast<int16_t>(reused_score);
    d->reused_pairs = static_cast<int16_t>(reused_pairs);
    return static_cast<int>(r.consumed() - start);
}

// Checks the list as a whole; null entries inside the arrays are left to the callers' loops. The
// enrolled feature may have more views than the list, but not fewer.
bool listStorable(const g3_match_detail_list* list, const g3_enroll_feature* E) {
    return list->view_count >= 1 && list->view_count <= G3_MAX_STORED_VIEWS &&
           list->details != nullptr && list->sets != nullptr &&
           static_cast<uint32_t>(list->pair_total) <= G3_MAX_STORED_PAIRS && E != nullptr &&
           E->views != nullptr && E->view_count >= list->view_count;
}

int listLength(const g3_match_detail_list* list, const g3_option* option) {
    // Summed in 64 bits, so that the comparison with INT32_MAX at the end still sees a total too
    // large for an int.
    int64_t total = G3_DETAIL_LIST_HEAD_SIZE;
    for (int i = 0; i < list->view_count; ++i) {
        const g3_features* set = list->sets[i];
        const g3_match_detail* detail = list->details[i];
        // A null set must be caught here, because estimate_feature_length reports 0 for it, which
        // would pass as a valid length.
        if (set == nullptr || set->point_count > G3_MAX_STORED_POINTS || detail == nullptr ||
            !storable(detail)) {
            return G3_ERR_FORMAT;
        }
        const int set_length = estimate_feature_length(set, option);
        if (set_length < 0) {
            return set_length;
        }
        total += set_length + detailLength(detail);
    }
    return total > INT32_MAX ? G3_ERR_FORMAT : static_cast<int>(total);
}

// Frees entries 0 .. count - 1 of the list and leaves them null.
void dropEntries(g3_match_detail_list* list, int count) {
    for (int i = 0; i < count; ++i) {
        g3_free_features(list->sets[i]);
        list->sets[i] = nullptr;
        if (list->details[i] != nullptr) {
            // Two steps: the first releases what the detail holds, the second the structure
            // itself, which readListDetail allocated separately.
            g3_free_match_detail(list->details[i]);
            KSFree(list->details[i]);
            list->details[i] = nullptr;
        }
    }
}

int readListDetail(g3_match_detail_list* list, int i, G3ByteReader& r, const g3_enroll_feature* E) {
    uint32_t n = 0;
    // The pair count is needed to size the arrays, yet readDetail expects to find it still unread.
    if (!peekPairs(r, n) || n > G3_MAX_STORED_PAIRS) {
        return G3_ERR_FORMAT;
    }
    g3_match_detail* detail = static_cast<g3_match_detail*>(KSCAlloc(1, sizeof(g3_match_detail)));
    if (detail == nullptr || g3_alloc_match_detail(detail, static_cast<int>(n)) != 0) {
        KSFree(detail);
        return G3_ERR_NO_MEMORY;
    }
    // Entered in the list before it is read, so that dropEntries also releases a detail whose
    // record turns out to be malformed.
    list->details[i] = detail;
    const int read = readDetail(detail, r, E->views[i], list->sets[i], static_cast<int>(n));
    return read < 0 ? read : 0;
}

}  // namespace

int g3_compress_match_detail_to_buffer(const g3_match_detail* detail, unsigned char* buffer,
                                       int capacity, const g3_features* R, const g3_features* P) {
    if (detail == nullptr || buffer == nullptr || capacity < 0) {
        return G3_ERR_ARGUMENT;
    }
    G3ByteWriter writer(buffer, static_cast<size_t>(capacity));
    return writeDetail(detail, writer, R, P);
}

int g3_compress_match_detail(const g3_match_detail* detail, unsigned char** out, int* length,
                             const g3_features* R, const g3_features* P) {
    if (detail == nullptr || length == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    if (!storable(detail)) {
        return G3_ERR_FORMAT;
    }
    *length = detailLength(detail);
    // With out null the call only measures. The length stays set even when a later step fails.
    if (out == nullptr) {
        return G3_OK;
    }
    unsigned char* buffer = static_cast<unsigned char*>(KSAlloc(*length));
    if (buffer == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    // The capacity equals the measured length, so too little space cannot be the cause, and a
    // failure is reported as a format error.
    if (g3_compress_match_detail_to_buffer(detail, buffer, *length, R, P) < 0) {
        KSFree(buffer);
        *out = nullptr;
        return G3_ERR_FORMAT;
    }
    *out = buffer;
    return G3_OK;
}

// room is the number of pairs the detail's arrays can take; a record with more is rejected.
int g3_decompress_match_detail(g3_match_detail* detail, const void* record, int length,
                               const g3_features* R, const g3_features* P, int room) {
    if (detail == nullptr || record == nullptr || length < 0) {
        return G3_ERR_ARGUMENT;
    }
    G3ByteReader reader(record, static_cast<size_t>(length));
    return readDetail(detail, reader, R, P, room);
}

int g3_compress_match_detail_list_to_buffer(const g3_match_detail_list* list, unsigned char* buffer,
                                            int capacity, const g3_enroll_feature* E,
                                            const g3_option* option) {
    if (list == nullptr || buffer == nullptr || capacity < 0 || option == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    if (!listStorable(list, E)) {
        return G3_ERR_FORMAT;
    }
    G3ByteWriter writer(buffer, static_cast<size_t>(capacity));
    if (!writer.u32(static_cast<uint32_t>(list->view_count)) ||
        !writer.u32(static_cast<uint32_t>(list->pair_total)) ||
        !writer.u32(static_cast<uint32_t>(list->overlap_percent))) {
        return G3_ERR_OUTPUT;
    }
    // The feature writer works directly on the buffer behind the writer's position, so the writer
    // then has to be moved past those bytes.
    for (int i = 0; i < list->view_count; ++i) {
        const int written = g3_compress_feature_to_buffer(list->sets[i], buffer + writer.written(),
                                                          static_cast<int>(writer.left()), option);
        if (written < 0) {
            return written;
        }
        writer.reserve(static_cast<size_t>(written));
    }
    for (int i = 0; i < list->view_count; ++i) {
        // Tested here because this function can be called without listLength, which makes the same
        // check.
        if (list->details[i] == nullptr) {
            return G3_ERR_FORMAT;
        }
        const int written = writeDetail(list->details[i], writer, E->views[i], list->sets[i]);
        if (written < 0) {
            return written;
        }
    }
    return static_cast<int>(writer.written());
}

int g3_compress_match_detail_list(const g3_match_detail_list* list, unsigned char** out,
                                  int* length, const g3_enroll_feature* E,
                                  const g3_option* option) {
    if (list == nullptr || length == nullptr || option == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    if (!listStorable(list, E)) {
        return G3_ERR_FORMAT;
    }
    const int total = listLength(list, option);
    if (total < 0) {
        return total;
    }
    *length = total;
    if (out == nullptr) {
        return G3_OK;
    }
    unsigned char* buffer = static_cast<unsigned char*>(KSAlloc(total));
    if (buffer == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    // Uses the measured total as capacity, so the estimated and the written feature lengths have
    // to agree.
    const int written = g3_compress_match_detail_list_to_buffer(list, buffer, total, E, option);
    if (written < 0) {
        KSFree(buffer);
        *out = nullptr;
        return written;
    }
    *out = buffer;
    return G3_OK;
}

// On entry the list's view count is the number of slots available, on success the number read: a
// list with 10 slots that reads 3 views ends with a count of 3. To reuse it for a larger record,
// the caller has to restore the count first.
int g3_decompress_match_detail_list(g3_match_detail_list* list, const void* record, int length,
                                    const g3_enroll_feature* E, const g3_option* option) {
    if (list == nullptr || record == nullptr || length < 0 || E == nullptr || option == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    G3ByteReader reader(record, static_cast<size_t>(length));
    uint32_t views = 0, pair_total = 0, overlap = 0;
    if (!reader.u32(views) || !reader.u32(pair_total) || !reader.u32(overlap) ||
        views > static_cast<uint32_t>(list->view_count) || views > G3_MAX_STORED_VIEWS ||
        (views > 0 && (E->views == nullptr || views > static_cast<uint32_t>(E->view_count))) ||
        pair_total > G3_MAX_STORED_PAIRS) {
        return G3_ERR_FORMAT;
    }
    const int count = static_cast<int>(views);
    // Old pointers are cleared without being freed, so the list must not own any entries when it
    // comes in. Null slots let dropEntries run over the whole range after a failure partway
    // through.
    for (int i = 0; i < count; ++i) {
        list->sets[i] = nullptr;
        list->details[i] = nullptr;
    }
    list->view_count = count;
    list->pair_total = static_cast<int32_t>(pair_total);
    list->overlap_percent = static_cast<int32_t>(overlap);
    for (int i = 0; i < count; ++i) {
        const int read = g3_decompress_feature(
            &list->sets[i], static_cast<const unsigned char*>(record) + reader.consumed(),
            static_cast<int>(reader.left()), option);
        if (read < 0) {
            // The entries are gone after a failure, but the view count keeps the number from the
            // record, with null slots behind it.
            dropEntries(list, count);
            return read;
        }
        reader.take(static_cast<size_t>(read));
    }
    // Runs after all sets are read, since the stored probe indices are resolved against them.
    for (int i = 0; i < count; ++i) {
        const int read = readListDetail(list, i, reader, E);
        if (read < 0) {
            dropEntries(list, count);
            return read;
        }
    }
    return G3_OK;
}
