#ifndef COSAPI_API_DEVAPI_H
#define COSAPI_API_DEVAPI_H

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/DeviceContext.h"

// Device management of one connection. Every operation takes the connection's
// DeviceIo handle and the caller's context (may be null). The variable-argument
// operations take the further arguments the public calls pass, in a fixed order:
//   downloadCOS: image, image length, progress callback, user value
//   updateCOS:   as downloadCOS, then the form selector (int)
//   toLoader:    two unsigned long caller values, then the form selector (int, 1 or 3)
//   writeSN, activate: two unsigned long caller values
//   sendCommand: command, command length, reply, reply length (in and out)
//   sendCommandEx: the same four after the command-set type
class DevAPI {
  public:
    virtual ~DevAPI() = default;

    virtual COSAPI_RET getSupportedDevInfo(unsigned int* mask) = 0;
    virtual COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                                     _COSAPI_DevInfo* info) = 0;
    virtual COSAPI_RET formatDevice(void*, const _cosDeviceContext*, unsigned char,
                                    const unsigned char*, unsigned long) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET signWithSM2(void*, const _cosDeviceContext*, const unsigned char*,
                                   unsigned long, unsigned char*, unsigned long*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET initdevice(void*, const _cosDeviceContext*, const unsigned char*,
                                  unsigned long) {
        return cosret::OK;
    }
    // Closes the DeviceIo handle.
    virtual COSAPI_RET uninitdevice(void* dev, const _cosDeviceContext* ctx);
    virtual COSAPI_RET clearCOS(void*, const _cosDeviceContext*, ...) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET downloadCOS(void*, const _cosDeviceContext*, ...) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET updateCOS(void*, const _cosDeviceContext*, ...) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET toLoader(void*, const _cosDeviceContext*, ...) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET getChallenge(void*, const _cosDeviceContext*, unsigned char*,
                                    unsigned long*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET externalAuth(void*, const _cosDeviceContext*, ...) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET activate(void*, const _cosDeviceContext*, ...) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET writeISO(void*, const _cosDeviceContext*, ...) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET readISO(void*, const _cosDeviceContext*, ...) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET writeSN(void*, const _cosDeviceContext*, ...) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET switchSerialParameter(void*, const _cosDeviceContext*, unsigned int,
                                             unsigned char, unsigned char, unsigned char,
                                             unsigned char) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET setCommCryptKey(void*, const _cosDeviceContext*, const unsigned char*,
                                       unsigned long) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET importCommCryptKey(void*, const _cosDeviceContext*, const unsigned char*,
                                          unsigned long) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET sendCommand(void*, const _cosDeviceContext*, ...) {
        return cosret::NOT_SUPPORTED;
    }
    // The command-set type is passed as a number: an enum cannot start a variable argument list.
    virtual COSAPI_RET sendCommandEx(void*, const _cosDeviceContext*, unsigned int, ...) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET shuffle(void*, const _cosDeviceContext*) { return cosret::NOT_SUPPORTED; }
    virtual COSAPI_RET setUSBSelectiveSuspend(void*, const _cosDeviceContext*, unsigned long) {
        return cosret::NOT_SUPPORTED;
    }

  protected:
    // NOT_SUPPORTED when `flags` asks for a field outside getSupportedDevInfo's mask, so
    // that nothing is sent for it; a failure of getSupportedDevInfo as it is.
    COSAPI_RET checkSupportedDevInfo(unsigned int flags);
};

#endif
