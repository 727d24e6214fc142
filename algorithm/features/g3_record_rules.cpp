#include "algorithm/features/g3_features.h"

int g3_is_valid_enroll_size(int n) {
    const unsigned views = static_cast<unsigned>(n);
    return views >= 1 && views <= 64 ? 1 : 0;
}

int g3_is_valid_feature_size(int n) {
    return static_cast<unsigned>(n) <= 4096 ? 1 : 0;
}

// Accepted: bit 0 with nothing above bit 1 (1 and 3), or bits 1 to 3 holding 0 or 1.
int is_compatible_features(uint8_t flag) {
    const bool plain = (flag & 0x01) != 0 && (flag & ~0x03) == 0;
    const bool kind = (flag & 0x0E) == 0x00 || (flag & 0x0E) == 0x02;
    return plain || kind ? 1 : 0;
}

// 162 descriptor bits per type step, rounded up to whole bytes.
int g3_descriptor_length(const g3_option* option, int descriptor_type) {
    if (option != nullptr && option->ml_descriptor != 0) {
        return 16;
    }
    return (descriptor_type * 162 + 7) / 8;
}
