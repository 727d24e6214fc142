#ifndef COSAPI_MANAGEMENT_DEVAPI_USBDOWNLOADTOOL_H
#define COSAPI_MANAGEMENT_DEVAPI_USBDOWNLOADTOOL_H

#include "COSAPI/management/WBFLoaderDevAPI.h"

// A USB download tool: raw pass-through only.
class DevAPI_USBDownloadTool : public WBFLoaderDevAPI {
  public:
    explicit DevAPI_USBDownloadTool(BaseAPIEx_WBFKey* transport) : WBFLoaderDevAPI(transport) {}
    ~DevAPI_USBDownloadTool() override = default;

    // Always NOT_SUPPORTED.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    // Further arguments: command, length, reply, reply length; sent as a byte stream.
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Type 1 sends a module binary packet, type 2 a byte stream.
    COSAPI_RET sendCommandEx(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                             ...) override;
};

#endif
