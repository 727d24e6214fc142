/*
 * Passes a request held entirely in the caller's context down to the device; sendCommand builds no
 * frame, unwraps no reply and leaves its other arguments unread.
 */
#include "COSAPI/protocol/BaseAPIEx_CCoreCryptStore.h"

#include "COSAPI/protocol/DeviceCall.h"

BaseAPIEx_CCoreCryptStore::BaseAPIEx_CCoreCryptStore() {
    m_protocal = new CmdProtocal_CCoreCryptStore();
}

BaseAPIEx_CCoreCryptStore::~BaseAPIEx_CCoreCryptStore() {
    // The class cannot be copied, so the object made in the constructor has one owner here and is
    // not deleted through a second copy.
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_CCoreCryptStore::sendCommand(void* device, const _cosDeviceContext* context,
                                                  const CmdCryptParam*, const CmdControlParam*,
                                                  ProtocalParam_CCoreCryptStore*, const CmdSet*,
                                                  CmdSet*) {
    // The null frame and reply and the room of 0 mean that no bytes travel beside the context. The
    // I/O result is converted before it is returned, so callers compare it with cosret codes and
    // not with devio ones.
    return COSCommon_DeviceIoRetConvert(
        protocol::deviceCall(device, protocol::callControl(context), nullptr, nullptr, 0));
}

COSAPI_RET BaseAPIEx_CCoreCryptStore::sendOutput(void*, const _cosDeviceContext*,
                                                 const CmdCryptParam*, const CmdControlParam*,
                                                 ProtocalParam_CCoreCryptStore*, const CmdSet*) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET BaseAPIEx_CCoreCryptStore::sendInput(void*, const _cosDeviceContext*,
                                                const CmdCryptParam*, const CmdControlParam*,
                                                ProtocalParam_CCoreCryptStore*, CmdSet*) {
    return cosret::NOT_SUPPORTED;
}
