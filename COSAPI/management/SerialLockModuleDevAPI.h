#ifndef COSAPI_MANAGEMENT_SERIALLOCKMODULEDEVAPI_H
#define COSAPI_MANAGEMENT_SERIALLOCKMODULEDEVAPI_H

#include "COSAPI/management/LockModuleDevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/protocol/RecvParser_LockModule.h"

// What the lock modules on a serial line share: lock-module packets out and back, the
// switch to the loader with a guard word, and the raw pass-through of packets.
class SerialLockModuleDevAPI
    : public LockModuleDevAPI<BaseAPIEx_SerialLockFPModule, RecvParser_LockModule> {
  protected:
    SerialLockModuleDevAPI(BaseAPIEx_SerialLockFPModule* baseAPI, unsigned int mask)
        : LockModuleDevAPI(baseAPI, mask) {}

    // One command package written and its acknowledgement read; the confirmation code
    // mapped.
    COSAPI_RET writeThenRead(void* dev, const _cosDeviceContext* ctx, unsigned char code,
                             const unsigned char* data, unsigned long length);
    // The to-loader package with its 4-byte guard word, on a context that waits 1000 ms.
    COSAPI_RET switchWithGuard(void* dev, const _cosDeviceContext* ctx, const unsigned char* guard);

    // A lock-module packet as the caller made it.
    COSAPI_RET sendRaw(void* dev, const _cosDeviceContext* ctx,
                       const wbf_module::PassArgs& args) override;
    // 1: a lock-module packet, 2: a byte stream.
    COSAPI_RET sendRawOfType(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                             const wbf_module::PassArgs& args) override;
};

#endif
