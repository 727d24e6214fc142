/*
 * Writes the enroll record in pieces, for a caller whose buffer may be smaller than the record.
 * The caller repeats the call with the same state while it returns 1 and joins the pieces in
 * order. The state holds the view and point to go on from and whether that view's head is already
 * out. Its total must be 0 on the first call, since that is what makes the record head be written
 * and the view position reset.
 */
#include <cstdint>

#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_compress_parts.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr int kMinStepBuffer = 128;

// The points of the open view from the saved point on; full when the next one
// does not fit this buffer.
int writeViewPoints(const g3_features* view, int descriptor_length, G3ByteWriter& writer,
                    multiple_step_state* state, bool* full) {
    const size_t point_bytes = G3_POINT_HEAD_SIZE + static_cast<size_t>(descriptor_length);
    for (; state->point_index < view->point_count; ++state->point_index) {
        const g3_feature_point& point = view->points[state->point_index];
        if (point.angle < 0) {
            continue;
        }
        // A point is not split over two calls: point_index stays on it, and the next piece begins
        // with it.
        if (writer.left() < point_bytes) {
            *full = true;
            return G3_OK;
        }
        const int code = g3_write_feature_point(point, descriptor_length, writer);
        if (code != G3_OK) {
            return code;
        }
    }
    return G3_OK;
}

// Pieces never carry the image or maps, so a view's flag byte announces none and
// the record reads back whole.
int writeView(const g3_features* view, const g3_option* option, G3ByteWriter& writer,
              multiple_step_state* state, bool* full) {
    // An open view has its head in an earlier piece, so only points follow.
    if (state->view_open == 0) {
        if (writer.left() < G3_FEATURE_HEAD_SIZE) {
            *full = true;
            return G3_OK;
        }
        const int code = g3_write_feature_head(view, G3_FLAG_PLAIN, writer);
        if (code != G3_OK) {
            return code;
        }
        state->point_index = 0;
        state->view_open = 1;
    }
    const int code = writeViewPoints(view, g3_descriptor_length(option, view->descriptor_type),
                                     writer, state, full);
    if (code == G3_OK && !*full) {
        state->view_open = 0;
    }
    return code;
}

int16_t callBytes(const G3ByteWriter& writer) {
    return static_cast<int16_t>(writer.written());
}

}  // namespace

// A call writes at most INT16_MAX bytes, so its count in the state stays true.
int g3_compress_enroll_feature_multiple_step(const g3_enroll_feature* ef, unsigned char* buffer,
                                             int buffer_length, multiple_step_state* state,
                                             const g3_option* option) {
    if (state == nullptr || ef == nullptr || buffer == nullptr || option == nullptr ||
        buffer_length < kMinStepBuffer) {
        return G3_ERR_ARGUMENT;
    }
    if (g3_is_valid_enroll_size(ef->view_count) == 0 || ef->views == nullptr) {
        return G3_ERR_FORMAT;
    }
    // Of a 40000-byte buffer only the first 32767 bytes are used.
    G3ByteWriter writer(buffer, buffer_length < INT16_MAX ? buffer_length : INT16_MAX);
    state->written = 0;
    if (state->total == 0) {
        uint16_t kept = 0;
        // The head comes first and holds the number of kept views, so the views are counted before
        // one is written.
        if (estimate_enroll_feature_length(ef, &kept, option->min_match_points, option) < 0) {
            return G3_ERR_FORMAT;
        }
        g3_write_enroll_head(ef, kept, writer.reserve(G3_ENROLL_HEAD_SIZE));
        state->view_index = 0;
        state->view_open = 0;
    }
    bool full = false;
    for (; state->view_index < ef->view_count; ++state->view_index) {
        const g3_features* view = ef->views[state->view_index];
        if (view == nullptr) {
            return G3_ERR_FORMAT;
        }
        // The test applies when a view is opened; one already begun is carried on.
        if (state->view_open == 0 && !g3_keeps_view(view, option)) {
            continue;
        }
        const int code = writeView(view, option, writer, state, &full);
        if (code != G3_OK) {
            return code;
        }
        // Leaving before the increment keeps view_index on the unfinished view.
        if (full) {
            break;
        }
    }
    state->written = callBytes(writer);
    state->total += state->written;
    // 1 asks for another call. A call after the last piece writes nothing and returns G3_OK.
    return full ? 1 : G3_OK;
}
