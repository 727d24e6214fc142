#ifndef COSAPI_MANAGEMENT_DEVAPI_PELMOR_H
#define COSAPI_MANAGEMENT_DEVAPI_PELMOR_H

#include "COSAPI/management/WBFLoaderDevAPI.h"

// A raw-command USB device: its bytes travel without any envelope.
class DevAPI_Pelmor : public WBFLoaderDevAPI {
  public:
    explicit DevAPI_Pelmor(BaseAPIEx_WBFKey* transport) : WBFLoaderDevAPI(transport) {}
    ~DevAPI_Pelmor() override = default;

    // Always NOT_SUPPORTED.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    // Sets up the transport's inter-process lock for the device name.
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long length) override;
    // Further arguments: command, length, reply, reply length; sent as they stand.
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Type 2 only, sent as it stands.
    COSAPI_RET sendCommandEx(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                             ...) override;
};

#endif
