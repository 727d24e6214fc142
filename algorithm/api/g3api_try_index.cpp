/*
 * Picks representative images from a series of up to 35 and sets their flags to 1. Features are
 * extracted from all images first, then walkPairs matches each image with its successor and groups
 * neighbours with good scores and little drift into runs. The image with the highest busy_percent
 * among a run's candidates is flagged.
 */
#include <cstdlib>
#include <cstring>

#include "algorithm/api/g3api_relearn.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/match/qm_lib.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";
constexpr int kMostImages = 35;
constexpr int kGoodScore = 80;
constexpr int kSmallShift = 5;
constexpr int kLargestShift = 9;

// A run of neighbouring images: its best-covered image so far and its drift.
struct Run {
    int best = -1;
    int coverage = -1;
    int x = 0;
    int y = 0;
};

// True when the pair closes the run. A shift of (8, 3) goes on, (6, 6) ends it because both exceed
// 5, and (10, 0) because one exceeds 9. The drift is summed with its sign: three shifts of (4, 0)
// give 4, 8 and 12, so the third ends the run. The sums may be half updated on return, so the run
// must then be reset.
bool runEnds(Run& run, int score, int dx, int dy, bool last_pair) {
    if (score < kGoodScore || (std::abs(dx) > kSmallShift && std::abs(dy) > kSmallShift) ||
        std::abs(dx) > kLargestShift || std::abs(dy) > kLargestShift || last_pair) {
        return true;
    }
    run.x += dx;
    if (std::abs(run.x) > kLargestShift) {
        return true;
    }
    run.y += dy;
    return std::abs(run.y) > kLargestShift;
}

void walkPairs(qm_features* sets, int count, const qm_option* option, unsigned char* flags) {
    Run run;
    for (int i = 0; i + 1 < count; ++i) {
        qm_match_detail detail{};
        const int score = qm_match(&sets[i], &sets[i + 1], &detail, option);
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "993202==>%d", score);
        // On equal coverage the earlier image stays. Coverage need not be raised after a low
        // score, since runEnds then closes the run anyway.
        if (sets[i].busy_percent > run.coverage) {
            run.best = i;
            if (score >= kGoodScore) {
                run.coverage = sets[i].busy_percent;
            }
        }
        if (runEnds(run, score, detail.dx, detail.dy, i == count - 2)) {
            if (run.best >= 0) {
                flags[run.best] = 1;
            }
            ALGO_LOG(ALGO_LOG_TRACE, kTag, "993203==>%d", -1);
            // The next run starts with the second image of this pair.
            run = Run{};
        }
    }
}

}  // namespace

int g3api_find_try_index(unsigned char** images, int width, int height, int count,
                         unsigned char* flags) {
    if (images == nullptr || flags == nullptr) {
        return G3_ERR_NULL;
    }
    // Too long a series is turned away before any flag is written.
    if (count > kMostImages) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "993200==>%d", count);
        return G3_NO_MATCH;
    }
    if (count == 1) {
        flags[0] = 1;
    }
    // A single image has just been flagged; a count of zero or less also returns here, with no
    // flags written.
    if (count < 2) {
        return G3_SAME_FINGER;
    }
    for (int i = 0; i < count; ++i) {
        if (images[i] == nullptr) {
            return G3_ERR_NULL;
        }
    }
    qm_option* option = qm_alloc_option();
    auto* sets =
        static_cast<qm_features*>(KSCAlloc(static_cast<size_t>(count), sizeof(qm_features)));
    unsigned char** work = G3AllocByteImage(width, height);
    if (option == nullptr || sets == nullptr || work == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "99320E0==>%d %d", count, G3_ERR_NO_MEMORY);
        qm_free_option(option);
        KSFree(sets);
        G3FreeImage(work);
        return G3_ERR_NO_MEMORY;
    }
    option->block_quality = 1;
    option->smooth_kind = 1;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "993201==>%d", count);
    for (int i = 0; i < count; ++i) {
        std::memcpy(work[0], images[i], static_cast<size_t>(width) * static_cast<size_t>(height));
        qm_extract(work[0], width, height, &sets[i], option);
        // Cleared here because walkPairs only ever writes ones.
        flags[i] = 0;
    }
    walkPairs(sets, count, option, flags);
    qm_free_option(option);
    KSFree(sets);
    G3FreeImage(work);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9932FF==>");
    return G3_SAME_FINGER;
}
