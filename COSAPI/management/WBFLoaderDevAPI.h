#ifndef COSAPI_MANAGEMENT_WBFLOADERDEVAPI_H
#define COSAPI_MANAGEMENT_WBFLOADERDEVAPI_H

#include <cstdarg>

#include "COSAPI/api/DevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"

// What the device APIs of the USB loaders and tools share: the connection's transport,
// which stays the connection's, no device information of their own, and the raw
// pass-through of a module binary packet.
class WBFLoaderDevAPI : public DevAPI {
  public:
    // Writes 0.
    COSAPI_RET getSupportedDevInfo(unsigned int* mask) override;
    // Further arguments: command, length, reply, reply length (in and out).
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;

  protected:
    // Type 1 sends a module binary packet, type 2 a byte stream; other types are
    // NOT_SUPPORTED once the arguments passed the pass-through's checks.
    COSAPI_RET sendModuleOrStream(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                                  va_list list);

    explicit WBFLoaderDevAPI(BaseAPIEx_WBFKey* transport) : m_transport(transport) {}

    BaseAPIEx_WBFKey* m_transport;
};

#endif
