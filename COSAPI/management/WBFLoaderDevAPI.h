#ifndef COSAPI_MANAGEMENT_WBFLOADERDEVAPI_H
#define COSAPI_MANAGEMENT_WBFLOADERDEVAPI_H

#include "COSAPI/api/DevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"

// What the device APIs of the USB loaders share: the connection's transport, which
// stays the connection's, and the raw pass-through of a module binary packet.
class WBFLoaderDevAPI : public DevAPI {
  public:
    // Further arguments: command, length, reply, reply length (in and out).
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;

  protected:
    explicit WBFLoaderDevAPI(BaseAPIEx_WBFKey* transport) : m_transport(transport) {}

    BaseAPIEx_WBFKey* m_transport;
};

#endif
