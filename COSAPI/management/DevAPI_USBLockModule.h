#ifndef COSAPI_MANAGEMENT_DEVAPI_USBLOCKMODULE_H
#define COSAPI_MANAGEMENT_DEVAPI_USBLOCKMODULE_H

#include "COSAPI/management/LockModuleDevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/RecvParser_LockModule.h"

// The USB lock module: switching to its loader, clearing its firmware and raw
// pass-through of lock-module packets.
class DevAPI_USBLockModule : public LockModuleDevAPI<BaseAPIEx_WBFKey, RecvParser_LockModule> {
  public:
    explicit DevAPI_USBLockModule(BaseAPIEx_WBFKey* transport) : LockModuleDevAPI(transport, 0) {}

    // Further arguments are ignored.
    COSAPI_RET clearCOS(void* dev, const _cosDeviceContext* ctx, ...) override;

    COSAPI_RET fpModuleToLoader(void* dev, const _cosDeviceContext* ctx) override;
    COSAPI_RET clearUserCOS(void* dev, const _cosDeviceContext* ctx);

  protected:
    // A lock-module packet as the caller made it.
    COSAPI_RET sendRaw(void* dev, const _cosDeviceContext* ctx,
                       const wbf_module::PassArgs& args) override;
    // 2: a byte stream, 4: a lock-module packet.
    COSAPI_RET sendRawOfType(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                             const wbf_module::PassArgs& args) override;

  private:
    // One command package out, its acknowledgement in; the confirmation code mapped.
    COSAPI_RET exchange(void* dev, const _cosDeviceContext* ctx, unsigned char code,
                        const unsigned char* data, unsigned long length);
};

#endif
