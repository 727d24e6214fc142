/*
 * Creates and releases the work record of one extraction; the borrowed resampled image is left
 * alone on release.
 */
#include <initializer_list>

#include "algorithm/extract/g3_keypoints.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/platform/KernelSysLib.h"

extract_work* alloc_extract(const g3_option* /*option*/) {
    return static_cast<extract_work*>(KSAlloc(sizeof(extract_work)));
}

void free_extract(extract_work* work) {
    if (work == nullptr) {
        return;
    }
    // A matrix released earlier must have its field set to null, or it would be freed a second
    // time here.
    for (g3_matrix* m :
         {work->dx, work->dy, work->dxx, work->dxy, work->dyy, work->smoothed, work->response}) {
        matrix_free(m);
    }
    G3FreeImage(work->mask);
    KSFree(work->x16);
    KSFree(work->y16);
    KSFree(work);
}
