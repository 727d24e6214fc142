/*
 * Supplies what sets this module apart from its base class: the guard word for the switch to the
 * loader and the command that reads the version text. Both run over the inherited m_baseAPI.
 */
#include "COSAPI/management/DevAPI_SerialLock2FPModule.h"

#include "COSAPI/management/LockModuleCommand.h"
#include "COSAPI/management/WBFFamilyValues.h"

namespace {

constexpr unsigned char kCodeVersion = 0xFB;
constexpr uint64_t kVersionTimeout = 1000;

}  // namespace

DevAPI_SerialLock2FPModule::DevAPI_SerialLock2FPModule(BaseAPIEx_SerialLockFPModule* baseAPI)
    : SerialLockModuleDevAPI(baseAPI, devinfo::FIRMWARE_VERSION) {}

COSAPI_RET DevAPI_SerialLock2FPModule::fpModuleToLoader(void* dev, const _cosDeviceContext* ctx) {
    return switchWithGuard(dev, ctx, wbf_family::kToLoaderGuard);
}

COSAPI_RET DevAPI_SerialLock2FPModule::readVersionText(void* dev, const _cosDeviceContext* ctx,
                                                       protocol::Bytes& text) {
    // m_baseAPI must be set before this call, since it is dereferenced below without a check. The
    // version timeout applies to this copy of the context only.
    const _cosDeviceContext copy = BaseAPIEx::timedContext(ctx, kVersionTimeout);
    CmdSet_LockModule reply;
    const COSAPI_RET ret = lock_module::exchange<ProtocalParam_SerialLockFPModule>(
        *m_baseAPI, dev, &copy, kCodeVersion, nullptr, 0, reply);
    // The caller's text is replaced only by a good reply; after an error it keeps its old content.
    if (ret == cosret::OK) {
        text = reply.m_data;
    }
    return ret;
}
