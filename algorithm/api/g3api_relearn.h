#ifndef ALGORITHM_API_G3API_RELEARN_H
#define ALGORITHM_API_G3API_RELEARN_H

#include <cstdint>

#include "algorithm/api/g3api_exchange.h"

// Improving stored templates from later touches, apart from a verification's
// own learning: a burst of images against one template, the images of a burst
// worth trying, verified probes kept in a cache template, and an extra image
// offered to the enrolment in progress. Each needs an initialised algorithm.

// The caller's cache: a packed enrol template of `view_count` views (0: empty)
// in a buffer of G3_ENROLL_TEMPLATE_BUFFER bytes.
struct g3_cache_record {
    int32_t length;
    int32_t view_count;
    unsigned char* buffer;
};

struct g3_verify_template_record {
    unsigned char* verify_template;
    int32_t length;
};

// Learns the packed template (in a buffer of G3_ENROLL_TEMPLATE_MAX bytes) from
// every image that matches it, and writes it back with its new length.
int g3api_try_match_learning(unsigned char** images, int width, int height, int count,
                             unsigned char* enroll_template, int* length_inout);
// Marks (1) in flags, a byte an image, the best-covered image of each run of
// neighbouring images that match well and little shifted: 101, or 104 for more
// than 35 images (flags untouched).
int g3api_find_try_index(unsigned char** images, int width, int height, int count,
                         unsigned char* flags);
// Lets the finger's loaded template learn from the verified probe (the record's
// best-image features when it says the match came from them) once the record
// asks for deferred learning; the cache, when given, teaches it up to
// `cache_limit` passes. The learned template goes to the record's buffer.
int g3api_learning(_verify_info_* record, int finger_index, g3_cache_record* cache,
                   int cache_limit);
// Adds the verified probe to the cache template, keeping at most `view_limit`
// views (G3_ERR_OUTPUT for a limit outside 1..G3_MAX_STORED_VIEWS).
int g3api_cache_add(g3_cache_record* cache, const g3_verify_template_record* probe, int view_limit);
// Offers the image to the open enrolment: 1 when examined, -1 for too few points.
int g3api_enroll_learning(void* image, int width, int height, void* context, int* percentage,
                          int* progress);

#endif
