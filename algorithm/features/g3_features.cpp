/*
 * Allocates, copies, resizes, clones and frees feature sets, and filters out revoked points. A set
 * is one block, the head with its point slots behind it, while the image and the two maps are
 * separate allocations owned by the set. Copying allocates nothing and fills only the buffers the
 * destination already carries, so a clone that should keep its images must be given them first. A
 * point with a negative angle is revoked but holds its slot until the set is compacted.
 */
#include <cstring>

#include "algorithm/features/g3_features.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

size_t area(int width, int height) {
    // A negative side must yield 0 here; converted to size_t it would become a huge byte count.
    return width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
}

size_t imageBytes(const g3_features* set) {
    return static_cast<size_t>(set->width) * set->height;
}

size_t mapBytes(const g3_features* set) {
    return area(set->map_width, set->map_height);
}

void copyMap(unsigned char** dst, unsigned char* const* src, size_t bytes) {
    if (dst != nullptr && src != nullptr && bytes != 0) {
        // One copy from row 0 moves the whole map, which relies on the rows lying in one block.
        std::memcpy(dst[0], src[0], bytes);
    }
}

// Where both sides carry an image or a map, the destination's must hold the
// source's, judged by the destination's own size.
bool buffersHold(const g3_features* dst, const g3_features* src) {
    // A buffer missing on either side passes, because nothing will be copied for it.
    const bool images =
        dst->image == nullptr || src->image == nullptr || imageBytes(dst) >= imageBytes(src);
    const bool partial = dst->partial_map == nullptr || src->partial_map == nullptr ||
                         mapBytes(dst) >= mapBytes(src);
    const bool uniqueness = dst->uniqueness_map == nullptr || src->uniqueness_map == nullptr ||
                            mapBytes(dst) >= mapBytes(src);
    return images && partial && uniqueness;
}

}  // namespace

g3_features* g3_alloc_features(int n) {
    if (n < 0) {
        return nullptr;
    }
    g3_features* set = static_cast<g3_features*>(
        KSAlloc(sizeof(g3_features) + static_cast<size_t>(n) * sizeof(g3_feature_point)));
    if (set != nullptr) {
        set->capacity = n;
        // The pointer addresses the set's own block, so it must not be taken over from another
        // set; g3_copy_features leaves it and the capacity alone.
        set->points = reinterpret_cast<g3_feature_point*>(set + 1);
    }
    return set;
}

size_t g3_feature_size(const g3_features* set) {
    if (set == nullptr) {
        return 0;
    }
    // Counts the points in use, not the slots: 30 points in a set of 50 slots add 30 * 84 = 2520
    // bytes. A negative count adds nothing.
    const size_t count = set->point_count > 0 ? static_cast<size_t>(set->point_count) : 0;
    return sizeof(g3_features) + count * sizeof(g3_feature_point);
}

void g3_free_features(g3_features* set) {
    if (set == nullptr) {
        return;
    }
    // The image is a flat buffer and the maps are row-pointer images, hence the two ways of
    // freeing. The points go with the set's own block.
    KSFree(set->image);
    G3FreeImage(set->partial_map);
    G3FreeImage(set->uniqueness_map);
    KSFree(set);
}

void g3_free_feature_images(g3_features* set) {
    KSFree(set->image);
    G3FreeImage(set->partial_map);
    G3FreeImage(set->uniqueness_map);
    // Without clearing the pointers, a later g3_free_features would free the same buffers again.
    set->image = nullptr;
    set->partial_map = nullptr;
    set->uniqueness_map = nullptr;
}

int g3_copy_features(g3_features* dst, const g3_features* src) {
    if (dst == nullptr || src == nullptr) {
        return G3_ERR_NULL;
    }
    // This has to come before any write, because the check reads the destination's own size, which
    // is replaced below. After the copy a larger destination buffer counts only as large as the
    // source's.
    if (src->point_count > dst->capacity || !buffersHold(dst, src)) {
        return G3_ERR_LENGTH;
    }
    dst->point_count = src->point_count;
    dst->width = src->width;
    dst->height = src->height;
    dst->descriptor_type = src->descriptor_type;
    dst->area = src->area;
    dst->quality = src->quality;
    dst->map_width = src->map_width;
    dst->map_height = src->map_height;
    if (dst->image != nullptr && src->image != nullptr) {
        std::memcpy(dst->image, src->image, imageBytes(src));
    }
    copyMap(dst->partial_map, src->partial_map, mapBytes(src));
    copyMap(dst->uniqueness_map, src->uniqueness_map, mapBytes(src));
    if (src->point_count > 0) {
        std::memcpy(dst->points, src->points,
                    static_cast<size_t>(src->point_count) * sizeof(g3_feature_point));
    }
    return 0;
}

int g3_realloc_features(g3_features** set, int n) {
    if (set == nullptr || *set == nullptr) {
        return G3_ERR_NULL;
    }
    if (n == (*set)->capacity) {
        return 0;
    }
    // Shrinking is allowed down to the points in use: a set of 50 slots with 30 points can go to
    // 30 but not to 29.
    if (n < (*set)->point_count) {
        return G3_ERR_LENGTH;
    }
    g3_features* grown = g3_alloc_features(n);
    if (grown == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    // The copy cannot fail here, as the new set has enough slots and no image buffers to check.
    // For the same reason the image and maps are not carried over and go with the old set, and
    // pointers to its points become invalid.
    g3_copy_features(grown, *set);
    g3_free_features(*set);
    *set = grown;
    return 0;
}

g3_features* g3_clone_features(const g3_features* set) {
    if (set == nullptr) {
        return nullptr;
    }
    // The clone gets just enough slots for the points in use; spare capacity is not reproduced.
    g3_features* clone = g3_alloc_features(set->point_count > 0 ? set->point_count : 0);
    if (clone != nullptr) {
        g3_copy_features(clone, set);
    }
    return clone;
}

// An image or map that cannot be allocated is left out; the rest is copied.
g3_features* g3_clone_features_plus(const g3_features* set) {
    if (set == nullptr) {
        return nullptr;
    }
    g3_features* clone = g3_alloc_features(set->point_count > 0 ? set->point_count : 0);
    if (clone == nullptr) {
        return nullptr;
    }
    if (set->image != nullptr) {
        clone->image = static_cast<uint8_t*>(KSAlloc(imageBytes(set)));
    }
    if (set->partial_map != nullptr) {
        clone->partial_map = G3AllocByteImage(set->map_width, set->map_height);
    }
    if (set->uniqueness_map != nullptr) {
        clone->uniqueness_map = G3AllocByteImage(set->map_width, set->map_height);
    }
    // The sizes must be set before the copy: g3_copy_features judges the new buffers by them, and
    // with sizes of zero it would refuse and copy nothing.
    clone->width = set->width;
    clone->height = set->height;
    clone->map_width = set->map_width;
    clone->map_height = set->map_height;
    g3_copy_features(clone, set);
    return clone;
}

unsigned char** g3_clone_image(unsigned char* const* image, int width, int height) {
    if (image == nullptr) {
        return nullptr;
    }
    unsigned char** clone = G3AllocByteImage(width, height);
    // A failed allocation needs no test of its own, since copyMap skips a null destination and
    // null is then returned.
    copyMap(clone, image, area(width, height));
    return clone;
}

void g3_remove_revoked_feature(g3_features* set) {
    int kept = 0;
    for (int i = 0; i < set->point_count; ++i) {
        if (set->points[i].angle >= 0) {
            // Survivors move forward in their old order: angles 10, -1, 20 leave points 0 and 2 in
            // slots 0 and 1 with a count of 2. Pointers to points taken earlier may then address a
            // different point.
            if (kept != i) {
                set->points[kept] = set->points[i];
            }
            ++kept;
        }
    }
    if (set->point_count > 0) {
        set->point_count = kept;
    }
}

int valid_feature_count(const g3_features* set) {
    // A zero or negative count is handed back unchanged.
    if (set->point_count <= 0) {
        return set->point_count;
    }
    int valid = 0;
    for (int i = 0; i < set->point_count; ++i) {
        valid += set->points[i].angle >= 0 ? 1 : 0;
    }
    return valid;
}

int get_valid_feature_list(g3_feature_point** out, g3_features* set) {
    int valid = 0;
    for (int i = 0; i < set->point_count; ++i) {
        if (set->points[i].angle >= 0) {
            // The list points into the set, so it holds only until the set is compacted,
            // reallocated or freed. `out` needs room for up to point_count entries.
            out[valid++] = &set->points[i];
        }
    }
    return valid;
}
