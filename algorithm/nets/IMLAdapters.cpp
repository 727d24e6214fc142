#include "algorithm/nets/IMLAdapters.h"

#include <cstring>

// The networks behind these adapters are not built yet. Until they are, a
// predictor answers the neutral score 0 (its two outputs equal) and the descriptor
// adapter an empty descriptor, so that the option record binds real functions.

int IMLmatch_predict_DU528_50x10(void* const*, int, int, const void*) {
    return 0;
}

int IMLmatch_predict_ET523_55x10(void* const*, int, int, const void*) {
    return 0;
}

int IMLmatch_predict_ET525_17x17_dist486(void* const*, int, int, const void*) {
    return 0;
}

int IMLmatch_predict_ET525_dist486(void* const*, int, int, const void*) {
    return 0;
}

int IMLmatch_predict_VA616_45x8(void* const*, int, int, const void*) {
    return 0;
}

int IMLmatch_predict_ZU617_42x9(void* const*, int, int, const void*) {
    return 0;
}

void IMLDescriptor_ZU617_18x18(const unsigned char*, int, const void*, unsigned char* out, void*) {
    if (out != nullptr) {
        std::memset(out, 0, 16);
    }
}
