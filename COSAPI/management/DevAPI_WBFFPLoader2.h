#ifndef COSAPI_MANAGEMENT_DEVAPI_WBFFPLOADER2_H
#define COSAPI_MANAGEMENT_DEVAPI_WBFFPLOADER2_H

#include <cstdarg>
#include <memory>

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/DeviceContext.h"
#include "COSAPI/management/WBFLoaderDevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/CmdSet_UKeyEx2.h"
#include "COSAPI/protocol/RecvParser_SKF.h"

// The second-generation loader of the USB fingerprint modules: its serial number,
// its version and the firmware update in 4,096-byte blocks. Every command is a
// plain APDU; every status word goes through the smart-key parser.
class DevAPI_WBFFPLoader2 : public WBFLoaderDevAPI {
  public:
    static constexpr unsigned long kBlockSize = 4096;
    static constexpr int kUpdateTypeLoader = 1;

    explicit DevAPI_WBFFPLoader2(BaseAPIEx_WBFKey* transport);
    ~DevAPI_WBFFPLoader2() override = default;

    COSAPI_RET getSupportedDevInfo(unsigned int* mask) override;
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    // Further arguments: image, length, progress, user value, update type (1 only).
    COSAPI_RET updateCOS(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Further arguments are ignored.
    COSAPI_RET clearCOS(void* dev, const _cosDeviceContext* ctx, ...) override;
    COSAPI_RET sendCommandEx(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                             ...) override;

    COSAPI_RET updateFPModuleCOS(void* dev, const _cosDeviceContext* ctx,
                                 const unsigned char* image, unsigned long length,
                                 COSAPI_ProgressCallback progress, void* user);
    COSAPI_RET clearLoaderCOS(void* dev, const _cosDeviceContext* ctx);

  protected:
    std::unique_ptr<RecvParser_SKF> m_parser;

  private:
    // Sends one APDU and maps its status word; the reply data stay in `reply`.
    COSAPI_RET exchange(void* dev, const _cosDeviceContext* ctx, const CmdSet_UKeyEx2& command,
                        CmdSet_UKeyEx2& reply);
    COSAPI_RET sendBlock(void* dev, const _cosDeviceContext* ctx, const unsigned char* block);
    COSAPI_RET readSerialNumber(void* dev, const _cosDeviceContext* ctx, _COSAPI_DevInfo* info);
    COSAPI_RET readCOSVersion(void* dev, const _cosDeviceContext* ctx, _COSAPI_DevInfo* info);
};

#endif
