#ifndef TESTS_UNIT_ALGORITHM_EXTRACTOR_STAND_INS_H
#define TESTS_UNIT_ALGORITHM_EXTRACTOR_STAND_INS_H

// Link stand-ins for the feature extractor's entry points, which live on
// another branch until it lands; include from exactly one source of a program
// and delete this file once the extractor is in the library.
//
// The stand-in extractor makes a point of every pixel of at least 128 (at most
// 64 of them), its descriptor taken from the pixel's row; the descriptor
// functions refuse every point.

#include <cstdint>

#include "algorithm/match/g3_extract_info.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

int g3_extract(unsigned char** image, int width, int height, g3_features** out,
               const g3_option* option) {
    if (image == nullptr || out == nullptr || option == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    g3_features* set = g3_alloc_features(64);
    if (set == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    set->width = static_cast<uint16_t>(width);
    set->height = static_cast<uint16_t>(height);
    set->descriptor_type = static_cast<uint8_t>(option->descriptor_type);
    set->area = 128;
    for (int y = 0; y < height && set->point_count < 64; ++y) {
        for (int x = 0; x < width && set->point_count < 64; ++x) {
            if (image[y][x] < 128) {
                continue;
            }
            g3_feature_point& p = set->points[set->point_count++];
            p.x = x;
            p.y = y;
            p.angle = static_cast<int16_t>(image[y][x] % 360);
            p.response = image[y][x];
            for (int b = 0; b < 61 && b < width; ++b) {
                p.descriptor[b] = image[y][b];
            }
        }
    }
    if (set->point_count == 0) {
        g3_free_features(set);
        return G3_ERR_FORMAT;
    }
    *out = set;
    return G3_OK;
}

void normalize_to(int32_t* out, const unsigned char* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        out[i] = (bytes[i] * 2105376 + 0x8000) >> 16;
    }
}

void get_feature_data(g3_feature_point* point, const g3_extract_info*, int, int, const g3_option*) {
    point->angle = -1;
}

void get_feature_data_ML(g3_feature_point* point, const g3_extract_info*, int, int,
                         const g3_option*) {
    point->angle = -1;
}

void* MLdescriptor_init() {
    return KSCAlloc(21728, 1);
}

void MLdescriptor_uninit(void* block) {
    KSFree(block);
}

#endif
