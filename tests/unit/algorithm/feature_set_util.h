/*
 * Builds small feature sets and maps for the tests and ties each allocated kind of object to its
 * matching release function. The deleters turn the C-style allocations into unique_ptr types, so a
 * test that stops early still frees what it holds. Points are made by value first and then copied
 * into an allocated set, which leaves the caller's vector usable as the unchanged reference.
 */
#ifndef TESTS_UNIT_ALGORITHM_FEATURE_SET_UTIL_H
#define TESTS_UNIT_ALGORITHM_FEATURE_SET_UTIL_H

#include <memory>
#include <vector>

#include "algorithm/features/g3_features.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/match/g3_enroll.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_option.h"

namespace feature_util {

struct FreeSet {
    void operator()(g3_features* set) const { g3_free_features(set); }
};
struct FreeEnroll {
    void operator()(g3_enroll_feature* ef) const { g3_free_enroll_feature(ef); }
};
struct FreeBlock {
    void operator()(unsigned char* block) const { KSFree(block); }
};
// The element type of Image is a row pointer, so get() yields the unsigned char** that the image
// allocators return, and the whole image goes back in one call.
struct FreeImage {
    void operator()(unsigned char** image) const { G3FreeImage(image); }
};
struct FreeEnvironment {
    void operator()(g3_enroll_environment* env) const { g3_free_enroll_environment(env); }
};
using Set = std::unique_ptr<g3_features, FreeSet>;
using Enroll = std::unique_ptr<g3_enroll_feature, FreeEnroll>;
using Block = std::unique_ptr<unsigned char, FreeBlock>;
using Image = std::unique_ptr<unsigned char*, FreeImage>;
using Environment = std::unique_ptr<g3_enroll_environment, FreeEnvironment>;

// Options under which a single matching point is enough.
inline g3_option plainOption() {
    g3_option option{};
    option.min_match_points = 1;
    return option;
}

// A negative angle makes a revoked point. The value-initialisation leaves the descriptor and the
// other fields not set here at zero, so two points differ only where a test says so.
inline g3_feature_point point(int x, int y, int angle, int response = 100, int polarity = 0) {
    g3_feature_point p{};
    p.x = x;
    p.y = y;
    p.angle = static_cast<int16_t>(angle);
    p.response = response;
    p.polarity = static_cast<uint8_t>(polarity);
    return p;
}

// A set of the given points on a width x height image, descriptor type 3.
inline Set makeSet(const std::vector<g3_feature_point>& points, int width = 64, int height = 48) {
    // Room is requested for exactly the given points, so a test that wants to append must allocate
    // its own larger set.
    Set set(g3_alloc_features(static_cast<int>(points.size())));
    set->width = static_cast<uint16_t>(width);
    set->height = static_cast<uint16_t>(height);
    set->descriptor_type = 3;
    set->area = 100;
    set->quality = 60;
    for (size_t i = 0; i < points.size(); ++i) {
        set->points[i] = points[i];
    }
    set->point_count = static_cast<int>(points.size());
    return set;
}

// `count` points with distinct positions, angles and descriptor bytes, the first
// `revoked` of them revoked.
inline Set makeNumberedSet(int count, int revoked = 0, int seed = 0) {
    std::vector<g3_feature_point> points;
    for (int i = 0; i < count; ++i) {
        // 7 has no factor in common with 4096, so x takes 4096 different values before it repeats,
        // from -2048 to 2047 for a seed that is not negative. Byte fields wrap modulo 256.
        g3_feature_point p =
            point((i * 7 + seed) % 4096 - 2048, (i * 11 + seed) % 4096 - 2048,
                  i < revoked ? -1 : (i * 37 + seed) % 360, (i * 101 + seed) % 8192, i % 2);
        p.match_count = static_cast<uint8_t>(i + seed);
        for (int b = 0; b < 64; ++b) {
            p.descriptor[b] = static_cast<uint8_t>(i * 13 + b + seed);
        }
        points.push_back(p);
    }
    return makeSet(points);
}

// Cells are given row by row and must not exceed width x height. Cells left out stay 0, and the
// caller owns the map.
inline unsigned char** makeMap(int width, int height, const std::vector<unsigned char>& cells) {
    unsigned char** map = G3AllocByteImage(width, height);
    for (size_t i = 0; i < cells.size(); ++i) {
        map[i / width][i % width] = cells[i];
    }
    return map;
}

}  // namespace feature_util

#endif
