#ifndef COSAPI_MANAGEMENT_DEVAPI_HIDLOCKFPMODULE_H
#define COSAPI_MANAGEMENT_DEVAPI_HIDLOCKFPMODULE_H

#include "COSAPI/management/LockModuleDevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/CmdSet_UKey.h"
#include "COSAPI/protocol/RecvParser_SKF.h"

// The lock module on the HID transport: APDUs of class 0x80 in reports that no further
// report follows. It reads its version text, switches to its loader, erases its
// firmware and passes raw commands through.
class DevAPI_HIDLockFPModule : public LockModuleDevAPI<BaseAPIEx_HIDKey, RecvParser_SKF> {
  public:
    explicit DevAPI_HIDLockFPModule(BaseAPIEx_HIDKey* baseAPI);

    // Further arguments are ignored.
    COSAPI_RET clearCOS(void* dev, const _cosDeviceContext* ctx, ...) override;
    COSAPI_RET fpModuleToLoader(void* dev, const _cosDeviceContext* ctx) override;
    COSAPI_RET clearUserCOS(void* dev, const _cosDeviceContext* ctx);

  protected:
    COSAPI_RET readVersionText(void* dev, const _cosDeviceContext* ctx,
                               protocol::Bytes& text) override;
    // The caller's bytes as they stand.
    COSAPI_RET sendRaw(void* dev, const _cosDeviceContext* ctx,
                       const wbf_module::PassArgs& args) override;
    // 1: a module packet, 2: a byte stream, 4: a lock-module packet.
    COSAPI_RET sendRawOfType(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                             const wbf_module::PassArgs& args) override;

  private:
    // One APDU; its status word mapped. `data`, when given, gets the reply's data.
    COSAPI_RET runApdu(void* dev, const _cosDeviceContext* ctx, const CmdSet_UKey& command,
                       protocol::Bytes* data);
};

#endif
