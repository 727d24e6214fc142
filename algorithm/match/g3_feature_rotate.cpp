/*
 * Turns and shifts the points of a feature set in place, and maps a single position back out of a
 * turned frame. The rotations look up cosine and sine for minus r, measure a point from the
 * centre, multiply, round and add the centre back. They differ in their centre and precision: Q10
 * keeps half pixels, the Q16 variant turns about a whole pixel, and one adds a margin for an
 * enlarged frame. Revoked points are moved like the others, but their angle is left alone.
 */
#include <cstdint>
#include <cstdlib>

#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/platform/g3_angle_tables.h"
#include "algorithm/platform/g3_fixed_point.h"

namespace {

// Cosine and sine of minus r degrees in Q10.
struct Turn {
    // Kept in 64 bits so that products with Q10 coordinates do not overflow.
    int64_t c;
    int64_t s;

    explicit Turn(int r)
        : c(g3_q16_to_q10(COS_2E16[g3_minus_angle(r)])),
          s(g3_q16_to_q10(SIN_2E16[g3_minus_angle(r)])) {}
};

// A revoked point keeps its negative angle: turning it would bring it back.
int16_t turnedAngle(int16_t angle, int r) {
    return angle < 0 ? angle : static_cast<int16_t>(add_rotation(angle, -r));
}

// Rotation by minus r about a Q10 centre, the point's angle turned with it.
void rotateSet(g3_features* set, int r, int64_t cx, int64_t cy) {
    const Turn turn(r);
    for (int i = 0; i < set->point_count; ++i) {
        g3_feature_point& p = set->points[i];
        g3_rotate_kf(&p.x, &p.y, static_cast<int>(turn.c), static_cast<int>(turn.s),
                     static_cast<int>(cx), static_cast<int>(cy));
        p.angle = turnedAngle(p.angle, r);
    }
}

}  // namespace

void g3_shift_feature(g3_features* set, int dx, int dy) {
    for (int i = 0; i < set->point_count; ++i) {
        set->points[i].x -= dx;
        set->points[i].y -= dy;
    }
}

void g3_rotate_kf(int32_t* x, int32_t* y, int c, int s, int cx, int cy) {
    // The point is in whole pixels and the centre in Q10. A product of two Q10 values is Q20, so
    // the inner rounding returns to Q10 and the outer one to pixels. Both offsets are taken first
    // because the new y still needs the old x.
    const int64_t e = static_cast<int64_t>(*x) * 1024 - cx;
    const int64_t f = static_cast<int64_t>(*y) * 1024 - cy;
    *x = static_cast<int32_t>(g3_round_q10(cx + g3_round_q10(e * c - f * s)));
    *y = static_cast<int32_t>(g3_round_q10(cy + g3_round_q10(e * s + f * c)));
}

void g3_rotate_feature_new10_2(g3_features* set, int r) {
    if (r != 0) {
        // Half a size in Q10 is the size times 512, so an odd width keeps its half pixel: 5 gives
        // 2560, or 2.5 pixels.
        rotateSet(set, r, static_cast<int64_t>(set->width) * 512,
                  static_cast<int64_t>(set->height) * 512);
    }
}

void g3_rotate_and_shift_feature(g3_features* set, const g3_match_detail* detail, int factor) {
    // The factor scales the centre: width 80 with factor 2 gives 81920, which is pixel 80. The
    // offsets apply to turned points, so the shift has to come second.
    rotateSet(set, detail->rotation, static_cast<int64_t>(set->width) * 1024 * factor / 2,
              static_cast<int64_t>(set->height) * 1024 * factor / 2);
    g3_shift_feature(set, detail->offset_x, detail->offset_y);
}

// Whole pixels with the Q16 table values directly.
void g3_rotate_feature(g3_features* set, int r) {
    if (r == 0) {
        return;
    }
    const int64_t c = COS_2E16[g3_minus_angle(r)];
    const int64_t s = SIN_2E16[g3_minus_angle(r)];
    const int cx = set->width / 2;
    const int cy = set->height / 2;
    for (int i = 0; i < set->point_count; ++i) {
        g3_feature_point& p = set->points[i];
        const int64_t dx = static_cast<int64_t>(p.x) - cx;
        const int64_t dy = static_cast<int64_t>(p.y) - cy;
        p.x = static_cast<int32_t>(cx + g3_round_q16(dx * c - dy * s));
        p.y = static_cast<int32_t>(cy + g3_round_q16(dx * s + dy * c));
        if (p.angle >= 0) {
            int angle = p.angle - r;
            // A single correction is enough while r stays within one full turn: angle 10 with r 30
            // gives -20, then 340. A result left negative would read as a revoked point.
            angle += angle < 0 ? 360 : (angle > 359 ? -360 : 0);
            p.angle = static_cast<int16_t>(angle);
        }
    }
}

// Into the frame of the image turned by the same angle and enlarged to hold it.
void g3_rotate_feature_new10(g3_features* set, int r) {
    const Turn turn(r);
    const int64_t w = set->width;
    const int64_t h = set->height;
    const int64_t ac = std::llabs(turn.c);
    const int64_t as = std::llabs(turn.s);
    // Half the growth of each side in Q10, negative when a side shrinks. For 100 by 60 and a
    // quarter turn, mx is -20 pixels and my is +20, so the centre (50, 30) lands on (30, 50), the
    // middle of a 60 by 100 frame.
    const int64_t mx = (as * h + w * (ac - 1024)) / 2;
    const int64_t my = (as * w + h * (ac - 1024)) / 2;
    for (int i = 0; i < set->point_count; ++i) {
        g3_feature_point& p = set->points[i];
        const int64_t e = static_cast<int64_t>(p.x) * 1024 - w * 512;
        const int64_t f = static_cast<int64_t>(p.y) * 1024 - h * 512;
        p.x = static_cast<int32_t>(
            g3_round_q10(g3_round_q10(turn.c * e - turn.s * f) + w * 512 + mx));
        p.y = static_cast<int32_t>(
            g3_round_q10(h * 512 + g3_round_q10(turn.s * e + turn.c * f) + my));
        p.angle = turnedAngle(p.angle, r);
    }
}

// The inverse of the enlarged-frame rotation: from the aligned probe back into
// the probe's own image.
void ep_to_vp(int x, int y, int* out_x, int* out_y, int dx, int dy, int r, int width, int height) {
    const Turn turn(r);
    const int64_t w = width;
    const int64_t h = height;
    const int64_t ac = std::llabs(turn.c);
    const int64_t as = std::llabs(turn.s);
    // The forward steps are undone in reverse: add the shift, take off the margin and the centre,
    // then multiply with the sign of the sine swapped. In the 100 by 60 quarter turn, (30, 50)
    // without a shift gives a = b = 0 and so returns to (50, 30).
    const int64_t b =
        (static_cast<int64_t>(y) + dy) * 1024 - (h * ac + w * as - h * 1024) / 2 - h * 512;
    const int64_t a =
        (static_cast<int64_t>(x) + dx) * 1024 - (w * ac + h * as - w * 1024) / 2 - w * 512;
    *out_x = static_cast<int>(g3_round_q10(w * 512 + g3_round_q10(turn.s * b + turn.c * a)));
    *out_y = static_cast<int>(g3_round_q10(h * 512 + g3_round_q10(turn.c * b - turn.s * a)));
}
