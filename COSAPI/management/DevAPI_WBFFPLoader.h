#ifndef COSAPI_MANAGEMENT_DEVAPI_WBFFPLOADER_H
#define COSAPI_MANAGEMENT_DEVAPI_WBFFPLOADER_H

#include <memory>

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/DeviceContext.h"
#include "COSAPI/management/WBFLoaderDevAPI.h"
#include "COSAPI/protocol/RecvParser_SModule.h"

// The first-generation loader of the USB fingerprint modules. It takes its firmware as
// text: one line of hex digits per frame; each frame's answer carries the loader's
// status in its ninth byte.
class DevAPI_WBFFPLoader : public WBFLoaderDevAPI {
  public:
    explicit DevAPI_WBFFPLoader(BaseAPIEx_WBFKey* transport);
    ~DevAPI_WBFFPLoader() override = default;

    // The loader reports nothing: flags 0 succeed without a command.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    // Further arguments: image, length, progress, user value, update type (1 only).
    COSAPI_RET updateCOS(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Type 1 sends a module binary packet, type 2 a byte stream.
    COSAPI_RET sendCommandEx(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                             ...) override;

    COSAPI_RET updateFPModuleCOS(void* dev, const _cosDeviceContext* ctx,
                                 const unsigned char* image, unsigned long length,
                                 COSAPI_ProgressCallback progress, void* user);

  private:
    COSAPI_RET sendLine(void* dev, const _cosDeviceContext* ctx, const protocol::Bytes& line);

    std::unique_ptr<RecvParser_SModule> m_parser;
};

#endif
