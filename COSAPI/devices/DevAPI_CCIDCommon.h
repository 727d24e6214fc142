#ifndef COSAPI_DEVICES_DEVAPI_CCIDCOMMON_H
#define COSAPI_DEVICES_DEVAPI_CCIDCOMMON_H

#include "COSAPI/api/DevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_CCIDKey.h"

// The device interface of a card behind a plain smart-card reader: it offers no device
// information and passes the caller's APDUs through unchanged.
class DevAPI_CCIDCommon : public DevAPI {
  public:
    explicit DevAPI_CCIDCommon(BaseAPIEx_CCIDKey* transport) : m_transport(transport) {}

    // No information field is offered: the mask is 0.
    COSAPI_RET getSupportedDevInfo(unsigned int* mask) override;
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long nameLength) override;
    // Further arguments: command, its length, reply buffer, reply length (in and out).
    // The reply comes back whole, status word included.
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;

  protected:
    BaseAPIEx_CCIDKey* m_transport;
};

#endif
