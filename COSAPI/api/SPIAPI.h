/*
 * Declares all five operations as pure virtual, so a class that leaves one out stays abstract and
 * no core can build it; the other interfaces here answer for a family instead.
 */
#ifndef COSAPI_API_SPIAPI_H
#define COSAPI_API_SPIAPI_H

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceContext.h"

// Sensor access through a USB-to-SPI bridge; the bridge family implements all of it.
class SPIAPI {
  public:
    virtual ~SPIAPI() = default;

    virtual COSAPI_RET sensorSetReset(void* dev, const _cosDeviceContext* ctx,
                                      unsigned char level) = 0;
    virtual COSAPI_RET setCS(void* dev, const _cosDeviceContext* ctx, unsigned char level) = 0;
    virtual COSAPI_RET spiWrite(void* dev, const _cosDeviceContext* ctx, const unsigned char* data,
                                unsigned long length) = 0;
    // The length is a pointer here but a plain value in spiWrite, so an implementation can report
    // a count back through it.
    virtual COSAPI_RET spiRead(void* dev, const _cosDeviceContext* ctx, unsigned char* buffer,
                               unsigned long* length) = 0;
    virtual COSAPI_RET getIntLevel(void* dev, const _cosDeviceContext* ctx,
                                   unsigned char* level) = 0;
};

#endif
