#ifndef COSAPI_COSFACTORY_G3PARAMS_H
#define COSAPI_COSFACTORY_G3PARAMS_H

#include <cstdint>

// Algorithm parameters of the match-on-host cores that drive the host algorithm.
struct G3Params {
    const char* sensorName;
    uint32_t sensorId;
    uint64_t enrollCount;
    uint64_t rawWidth;
    uint64_t rawHeight;
    uint64_t cropWidth;
    uint64_t cropHeight;
    uint64_t scaledWidth;
    uint64_t scaledHeight;
    uint8_t rotate;
    uint8_t rescale;
    uint8_t crop;
};

extern const G3Params kRA520_16;
extern const G3Params kRA520_6;
extern const G3Params kDU528_20;
extern const G3Params kRA520_12;

#endif
