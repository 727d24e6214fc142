#ifndef COSAPI_MANAGEMENT_DEVAPI_USBLOCKMODULE_H
#define COSAPI_MANAGEMENT_DEVAPI_USBLOCKMODULE_H

#include "COSAPI/management/WBFLoaderDevAPI.h"
#include "COSAPI/protocol/CmdSet_LockModule.h"

// The USB lock module: switching to its loader, clearing its firmware and raw
// pass-through of lock-module packets.
class DevAPI_USBLockModule : public WBFLoaderDevAPI {
  public:
    static constexpr int kToLoaderForm = 1;

    explicit DevAPI_USBLockModule(BaseAPIEx_WBFKey* transport) : WBFLoaderDevAPI(transport) {}
    ~DevAPI_USBLockModule() override = default;

    // Always NOT_SUPPORTED.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    // Further arguments are ignored.
    COSAPI_RET clearCOS(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Further arguments: two unsigned long values (ignored), the form (1 only).
    COSAPI_RET toLoader(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Further arguments: command, length, reply, reply length; sent as a lock-module packet.
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Type 2 sends a byte stream, type 4 a lock-module packet.
    COSAPI_RET sendCommandEx(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                             ...) override;

    COSAPI_RET fpModuleToLoader(void* dev, const _cosDeviceContext* ctx);
    COSAPI_RET clearUserCOS(void* dev, const _cosDeviceContext* ctx);

  private:
    // One command package out, its acknowledgement in; the confirmation code mapped.
    COSAPI_RET exchange(void* dev, const _cosDeviceContext* ctx, unsigned char code,
                        const unsigned char* data, unsigned long length);
};

#endif
