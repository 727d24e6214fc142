/*
 * Forwards the device calls of the public interface to the DevAPI object of the connection.
 * forwardDev checks the handle and picks the object, and a lambda names the method and passes the
 * caller's arguments along with the device from the handle. Some work is done on the spot: the
 * library switch is stored, device information is cleared and partly answered from the handle, and
 * form selectors are added for the firmware update and the loader switches. The switch is one
 * value for the whole process and needs no connection.
 */
#include <cstdint>
#include <cstring>

#include "COSAPI/COSAPI.h"
#include "COSAPI/COSAPI_Context.h"
#include "COSAPI/api/DevAPI.h"

namespace {

// Set by the programs before they connect; nothing in the library reads it.
uint8_t g_libraryConfigure = 0;

// Firmware transfers and loader switches name their form with a selector.
constexpr int kFormFirst = 1;
// Used by the _V2 loader switch alone. The value is 3, not 2, so do not derive selectors by
// counting up from kFormFirst.
constexpr int kFormSecond = 3;

// The single place where this file chooses m_devAPI. The lambda runs before this returns, so
// capturing the caller's parameters by reference is enough.
template <typename Call>
COSAPI_RET forwardDev(void* handle, Call&& call) {
    return COSAPI_Inner_Forward(handle, &COSInstance::m_devAPI, call);
}

}  // namespace

// Keeps only the low byte: 0x101 is stored as 1 and -1 as 0xFF. No value is refused.
COSAPI_RET COSAPI_SetLibraryConfigure(int value) {
    g_libraryConfigure = static_cast<uint8_t>(value & 0xFF);
    return cosret::OK;
}

COSAPI_RET COSAPI_GetDeviceInfo(void* handle, const _cosDeviceContext* ctx, unsigned int flags,
                                _COSAPI_DevInfo* info) {
    // The handle is tested here although forwardDev tests it too, because its cosType is read
    // before the forward.
    if (handle == nullptr || info == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // Must come before the COS type is stored, or it would wipe it out.
    memset(info, 0, sizeof(*info));
    // Filled in from the handle without asking the device, so it is set even if the forward below
    // fails. COS types run from 0 to 0xE3 and therefore fit into the single byte.
    if ((flags & devinfo::COS_TYPE) != 0) {
        info->bCOSType = static_cast<uint8_t>(static_cast<_COSAPIContext*>(handle)->cosType);
    }
    // The COS_TYPE bit is already served and is masked out. The method is called even when no
    // other bit is left: a request for the type alone arrives with flags 0, and the caller gets
    // that method's return code.
    return forwardDev(handle, [&](DevAPI& api, void* dev) {
        return api.getDeviceInfo(dev, ctx, flags & ~devinfo::COS_TYPE, info);
    });
}

COSAPI_RET COSAPI_ImportCommCryptKey(void* handle, const _cosDeviceContext* ctx,
                                     const unsigned char* key, unsigned long length) {
    return forwardDev(handle, [&](DevAPI& api, void* dev) {
        return api.importCommCryptKey(dev, ctx, key, length);
    });
}

COSAPI_RET COSAPI_SetCommCryptKey(void* handle, const _cosDeviceContext* ctx,
                                  const unsigned char* key, unsigned long length) {
    return forwardDev(
        handle, [&](DevAPI& api, void* dev) { return api.setCommCryptKey(dev, ctx, key, length); });
}

COSAPI_RET COSAPI_FormatDevice(void* handle, const _cosDeviceContext* ctx, unsigned char type,
                               const unsigned char* data, unsigned long length) {
    return forwardDev(handle, [&](DevAPI& api, void* dev) {
        return api.formatDevice(dev, ctx, type, data, length);
    });
}

COSAPI_RET COSAPI_SignWithSM2(void* handle, const _cosDeviceContext* ctx, const unsigned char* data,
                              unsigned long length, unsigned char* signature,
                              unsigned long* signatureLength) {
    // Input and output buffers go down as given; neither `length` nor the room behind
    // `signatureLength` is examined here.
    return forwardDev(handle, [&](DevAPI& api, void* dev) {
        return api.signWithSM2(dev, ctx, data, length, signature, signatureLength);
    });
}

COSAPI_RET COSAPI_SwitchSerialParameter(void* handle, const _cosDeviceContext* ctx,
                                        unsigned int baudRate, unsigned char p1, unsigned char p2,
                                        unsigned char p3, unsigned char p4) {
    // p1 to p4 share one type, so a swapped pair would compile unnoticed; keep them in the order
    // of the declaration.
    return forwardDev(handle, [&](DevAPI& api, void* dev) {
        return api.switchSerialParameter(dev, ctx, baudRate, p1, p2, p3, p4);
    });
}

COSAPI_RET COSAPI_SendCommand(void* handle, const _cosDeviceContext* ctx,
                              const unsigned char* command, unsigned long length,
                              unsigned char* reply, unsigned long* replyLength) {
    return forwardDev(handle, [&](DevAPI& api, void* dev) {
        return api.sendCommand(dev, ctx, command, length, reply, replyLength);
    });
}

COSAPI_RET COSAPI_SendCommandEx(void* handle, const _cosDeviceContext* ctx,
                                _COSAPI_CMDSET_TYPE type, const unsigned char* command,
                                unsigned long length, unsigned char* reply,
                                unsigned long* replyLength) {
    // `type` goes in front of the command here, the one difference in arguments from the plain
    // send above.
    return forwardDev(handle, [&](DevAPI& api, void* dev) {
        return api.sendCommandEx(dev, ctx, type, command, length, reply, replyLength);
    });
}

COSAPI_RET COSAPI_Shuffle(void* handle, const _cosDeviceContext* ctx) {
    return forwardDev(handle, [&](DevAPI& api, void* dev) { return api.shuffle(dev, ctx); });
}

COSAPI_RET COSAPI_SetUSBSelectiveSuspend(void* handle, const _cosDeviceContext* ctx,
                                         unsigned long idleMilliseconds) {
    return forwardDev(handle, [&](DevAPI& api, void* dev) {
        return api.setUSBSelectiveSuspend(dev, ctx, idleMilliseconds);
    });
}

COSAPI_RET COSAPI_FPModule_UpdateCOS(void* handle, const _cosDeviceContext* ctx,
                                     const unsigned char* image, unsigned long length,
                                     COSAPI_ProgressCallback progress, void* user) {
    // The selector is appended after `user` and is not part of the public signature, so callers of
    // this function cannot choose another form.
    return forwardDev(handle, [&](DevAPI& api, void* dev) {
        return api.updateCOS(dev, ctx, image, length, progress, user, kFormFirst);
    });
}

COSAPI_RET COSAPI_FPModule_DownloadCOS(void* handle, const _cosDeviceContext* ctx,
                                       const unsigned char* image, unsigned long length,
                                       COSAPI_ProgressCallback progress, void* user) {
    // No selector here: downloadCOS is a separate method with a shorter parameter list than
    // updateCOS.
    return forwardDev(handle, [&](DevAPI& api, void* dev) {
        return api.downloadCOS(dev, ctx, image, length, progress, user);
    });
}

COSAPI_RET COSAPI_FPModule_ToLoader(void* handle, const _cosDeviceContext* ctx, unsigned long a,
                                    unsigned long b) {
    return forwardDev(
        handle, [&](DevAPI& api, void* dev) { return api.toLoader(dev, ctx, a, b, kFormFirst); });
}

COSAPI_RET COSAPI_FPModule_ToLoader_V2(void* handle, const _cosDeviceContext* ctx, unsigned long a,
                                       unsigned long b) {
    // Same method as COSAPI_FPModule_ToLoader with the other selector. A family that tells the two
    // forms apart can do so only by that last argument.
    return forwardDev(
        handle, [&](DevAPI& api, void* dev) { return api.toLoader(dev, ctx, a, b, kFormSecond); });
}

COSAPI_RET COSAPI_FPModule_ClearCOS(void* handle, const _cosDeviceContext* ctx) {
    return forwardDev(handle, [&](DevAPI& api, void* dev) { return api.clearCOS(dev, ctx); });
}

COSAPI_RET COSAPI_FPModule_WriteSN(void* handle, const _cosDeviceContext* ctx, unsigned long a,
                                   unsigned long b) {
    // `a` and `b` are passed on in the order received, without a check of their values.
    return forwardDev(handle, [&](DevAPI& api, void* dev) { return api.writeSN(dev, ctx, a, b); });
}

COSAPI_RET COSAPI_FPModule_GetChallenge(void* handle, const _cosDeviceContext* ctx,
                                        unsigned char* buffer, unsigned long* length) {
    return forwardDev(
        handle, [&](DevAPI& api, void* dev) { return api.getChallenge(dev, ctx, buffer, length); });
}

COSAPI_RET COSAPI_FPModule_Activate(void* handle, const _cosDeviceContext* ctx, unsigned long a,
                                    unsigned long b) {
    return forwardDev(handle, [&](DevAPI& api, void* dev) { return api.activate(dev, ctx, a, b); });
}
