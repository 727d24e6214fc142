/*
 * Puts the host-matching module on a serial line by wrapping the transport in a SerialModuleLink
 * that is handed over to the base class; it adds no behaviour of its own.
 */
#ifndef COSAPI_FPMODULE_FPAPI_SERIALMOHG3FPMODULE_H
#define COSAPI_FPMODULE_FPAPI_SERIALMOHG3FPMODULE_H

#include <memory>

#include "COSAPI/fpmodule/FPAPI_WBFMOHG3FPModule.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"

// The host-matching module on a serial line; the same files, images and algorithm
// steps as on USB.
class FPAPI_SerialMOHG3FPModule : public FPAPI_WBFMOHG3FPModule {
  public:
    // The three uint8_t switches follow the sizes in the order rotate, rescale, crop. Neighbouring
    // arguments share a type, so a swapped pair still compiles and has to be checked by eye.
    FPAPI_SerialMOHG3FPModule(BaseAPIEx_SerialFPModule* transport, const char* sensorName,
                              uint32_t sensorId, uint64_t enrollCount, uint64_t rawWidth,
                              uint64_t rawHeight, uint64_t cropWidth, uint64_t cropHeight,
                              uint64_t scaledWidth, uint64_t scaledHeight, uint8_t rotate,
                              uint8_t rescale, uint8_t crop,
                              const MOHStorageRoots& roots = MOHStorageRoots())
        : FPAPI_WBFMOHG3FPModule(std::make_unique<SerialModuleLink>(transport), sensorName,
                                 sensorId, enrollCount, rawWidth, rawHeight, cropWidth, cropHeight,
                                 scaledWidth, scaledHeight, rotate, rescale, crop, roots) {}
};

#endif
