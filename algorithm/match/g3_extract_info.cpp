/*
 * Prepares a probe's image for computing descriptors and describes single points from it. The
 * option selects one of two routes: learned descriptors need a byte copy of the image and a work
 * block, hand-made ones a normalised image with its two gradients. A context is created empty,
 * prepared on first use and then shared by later calls, which borrow its buffers until
 * g3_free_extract_info releases them.
 */
#include "algorithm/match/g3_extract_info.h"

#include "algorithm/extract/g3_kernels.h"
#include "algorithm/extract/g3_keypoints.h"
#include "algorithm/nets/dl_api.h"

#include <cstring>

#include "algorithm/image/g3_sys.h"
#include "algorithm/platform/KernelSysLib.h"

namespace {

constexpr int kScharr = 1;
constexpr int kSobel = 2;

size_t pixels(const g3_features* set) {
    // The cast comes before the product, so a large image is not multiplied in int: 50000 by 50000
    // is 2.5 billion, more than 32 signed bits hold.
    return static_cast<size_t>(set->width) * set->height;
}

void prepareLearned(g3_extract_info* info, const g3_features* probe) {
    info->bytes = G3AllocByteImage(probe->width, probe->height);
    if (info->bytes != nullptr && pixels(probe) != 0) {
        std::memcpy(info->bytes[0], probe->image, pixels(probe));
    }
    // Width and height are set even when the byte copy failed, because a nonzero size is what
    // marks the context as begun.
    info->width = probe->width;
    info->height = probe->height;
    info->ml_work = MLdescriptor_init();
}

// With an operator other than the two known ones the gradients stay zero.
void prepareHandMade(g3_extract_info* info, const g3_features* probe, const g3_option* option) {
    info->image = matrix_create(probe->width, probe->height);
    info->gradient_x = matrix_create(probe->width, probe->height);
    info->gradient_y = matrix_create(probe->width, probe->height);
    info->width = probe->width;
    info->height = probe->height;
    if (info->image == nullptr || info->gradient_x == nullptr || info->gradient_y == nullptr) {
        return;
    }
    // The image is written in one run from the first row's pointer, which relies on the matrix
    // rows lying one after another in memory.
    normalize_to(info->image->rows[0], probe->image, static_cast<int>(pixels(probe)));
    if (option->gradient_operator == kScharr) {
        matrix_scharr(info->image, info->gradient_x, info->gradient_y);
    } else if (option->gradient_operator == kSobel) {
        matrix_sobel(info->image, info->gradient_x, info->gradient_y);
    }
}

bool learnedReady(const g3_extract_info* info) {
    return info->bytes != nullptr && info->ml_work != nullptr;
}

bool handMadeReady(const g3_extract_info* info) {
    return info->image != nullptr && info->gradient_x != nullptr && info->gradient_y != nullptr;
}

// Checks the parts of the route that the option names now. A context prepared for learned
// descriptors is thus not ready under an option that asks for hand-made ones, and the reverse.
bool ready(const g3_extract_info* info, const g3_option* option) {
    return option->ml_descriptor == 1 ? learnedReady(info) : handMadeReady(info);
}

}  // namespace

g3_extract_info* g3_create_extract_info(const g3_features* set) {
    if (set == nullptr || set->image == nullptr) {
        return nullptr;
    }
    return static_cast<g3_extract_info*>(KSCAlloc(1, sizeof(g3_extract_info)));
}

void g3_free_extract_info(g3_extract_info* info) {
    if (info == nullptr) {
        return;
    }
    matrix_free(info->image);
    matrix_free(info->gradient_x);
    matrix_free(info->gradient_y);
    G3FreeImage(info->bytes);
    if (info->ml_work != nullptr) {
        MLdescriptor_uninit(info->ml_work);
    }
    KSFree(info);
}

// A context whose preparation was begun once is not begun again, even when a
// part of it could not be had.
int g3_prepare_extract_info(g3_extract_info* info, const g3_features* probe,
                            const g3_option* option) {
    if (info == nullptr || probe == nullptr || probe->image == nullptr) {
        return 0;
    }
    // After a failed allocation the size is already set, so later calls skip the preparation and
    // ready keeps answering no instead of trying again for each match.
    const bool begun = info->width != 0 || info->height != 0;
    if (!begun) {
        if (option->ml_descriptor == 1) {
            prepareLearned(info, probe);
        } else {
            prepareHandMade(info, probe, option);
        }
    }
    return ready(info, option) ? 1 : 0;
}

int g3_describe_point(g3_feature_point* point, const g3_extract_info* info, int x16, int y16,
                      const g3_option* option) {
    if (info == nullptr || !ready(info, option)) {
        return 0;
    }
    // Only borrows the buffers of info, so building it for each point copies no image data.
    const descriptor_context context{{info->image, info->gradient_x, info->gradient_y},
                                     info->bytes,
                                     info->width,
                                     info->height,
                                     info->ml_work};
    if (option->ml_descriptor == 1) {
        get_feature_data_ML(point, &context, x16, y16, option);
    } else {
        get_feature_data(point, &context, x16, y16, option);
    }
    // The descriptor routines report a refused point through a negative angle, so the angle must
    // be read after they have run.
    return point->angle >= 0 ? 1 : 0;
}
