#include <cstdint>

#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_enroll.h"
#include "algorithm/match/g3_match.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

// Views of a template that overlap well enough are folded into each other.

namespace {

// Views that take part in one fusion round.
struct Members {
    int index[G3_MAX_STORED_VIEWS];
    int count = 0;
};

// A copy of view i is matched against every other member view and folded into
// each one it reaches the bridge score with; true when it was folded anywhere.
// `last` takes the result of the last match.
bool foldInto(g3_enroll_feature* ef, int i, const Members& targets, const g3_option* o, int* last,
              Members* folded) {
    g3_features* copy = g3_clone_features_plus(ef->views[i]);
    if (copy == nullptr) {
        return false;
    }
    bool any = false;
    for (int k = 0; k < targets.count; ++k) {
        const int j = targets.index[k];
        if (j == i || ef->views[j] == nullptr) {
            continue;
        }
        g3_match_detail detail{};
        int score = 0;
        *last = g3_match(ef->views[j], copy, o, &detail, &score);
        if (*last != G3_OK) {
            g3_free_match_detail(&detail);
            break;
        }
        if (score >= o->group_bridge_low) {
            increase_matched_ref(&detail);
            if (union_feature(&ef->views[j], copy, &detail, 1, o) == G3_OK) {
                any = true;
                if (folded != nullptr) {
                    folded->index[folded->count++] = j;
                }
            }
        }
        g3_free_match_detail(&detail);
    }
    g3_free_features(copy);
    return any;
}

// From the last member to the first, each folds into the others and goes.
int fuseMembers(g3_enroll_feature* ef, const Members& members, const g3_option* o) {
    int last = G3_OK;
    for (int k = members.count - 1; k >= 0; --k) {
        const int i = members.index[k];
        if (ef->views[i] != nullptr && foldInto(ef, i, members, o, &last, nullptr)) {
            g3_free_features(ef->views[i]);
            ef->views[i] = nullptr;
        }
    }
    return last;
}

void closeUp(g3_enroll_feature* ef) {
    int kept = 0;
    for (int i = 0; i < ef->view_count; ++i) {
        if (ef->views[i] != nullptr) {
            ef->views[kept++] = ef->views[i];
        }
    }
    ef->view_count = kept;
}

Members allViews(const g3_enroll_feature* ef) {
    Members all;
    for (int i = 0; i < ef->view_count && i < G3_MAX_STORED_VIEWS; ++i) {
        all.index[all.count++] = i;
    }
    return all;
}

}  // namespace

int g3_enroll_fusion(g3_enroll_feature* enrolled, const g3_option* option) {
    const int result = fuseMembers(enrolled, allViews(enrolled), option);
    closeUp(enrolled);
    return result;
}

// Only the newest view is fused; the views it joins may then fuse among
// themselves.
int g3_enroll_fusion_v2(g3_enroll_feature* enrolled, const g3_option* option) {
    if (enrolled->view_count <= 1) {
        return G3_OK;
    }
    const int newest = enrolled->view_count - 1;
    int result = G3_OK;
    Members joined;
    if (foldInto(enrolled, newest, allViews(enrolled), option, &result, &joined)) {
        g3_free_features(enrolled->views[newest]);
        enrolled->views[newest] = nullptr;
        if (joined.count >= 2) {
            result = fuseMembers(enrolled, joined, option);
        }
    }
    closeUp(enrolled);
    return result;
}
