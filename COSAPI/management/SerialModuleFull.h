#ifndef COSAPI_MANAGEMENT_SERIALMODULEFULL_H
#define COSAPI_MANAGEMENT_SERIALMODULEFULL_H

#include <cstdarg>

#include "COSAPI/management/SerialModuleDevAPI.h"
#include "COSAPI/management/WBFChannelOps.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

// The full class of a serial match-on-chip or match-on-host family over its raw-access
// class `Raw` (a SerialModuleDevAPI): adds the device information, the firmware clear,
// SM2 signing, the channel keys, the serial number, the baud rate and the line
// calibration. A module that takes no channel key gets none, but the host installs it
// all the same.
template <class Raw>
class SerialModuleFull : public WBFChannelOps<Raw> {
  public:
    static constexpr unsigned int kSupportedInfo = 0x169818;

    SerialModuleFull(BaseAPIEx_SerialFPModule* baseAPI, _COSAPI_COSTYPE cosType)
        : WBFChannelOps<Raw>(baseAPI), m_cosType(cosType) {}

    COSAPI_RET getSupportedDevInfo(unsigned int* mask) override {
        return wbf_module::storeMask(mask, kSupportedInfo);
    }
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override {
        return this->SerialModuleDevAPI::getDeviceInfo(dev, ctx, flags, info);
    }
    COSAPI_RET clearCOS(void* dev, const _cosDeviceContext* ctx, ...) override {
        return this->clearUserCOS(dev, ctx);
    }
    // The modules need no activation: nothing is sent.
    COSAPI_RET activate(void*, const _cosDeviceContext*, ...) override {
        return this->checkObjects();
    }
    COSAPI_RET activate(void*, const _cosDeviceContext*, const unsigned char*, unsigned long) {
        return this->checkObjects();
    }
    // The two caller values are the serial number's address and its length.
    COSAPI_RET writeSN(void* dev, const _cosDeviceContext* ctx, ...) override {
        va_list args;
        va_start(args, ctx);
        const unsigned long address = va_arg(args, unsigned long);
        const unsigned long length = va_arg(args, unsigned long);
        va_end(args);
        return writeSN(dev, ctx, reinterpret_cast<const unsigned char*>(address), length);
    }
    COSAPI_RET writeSN(void* dev, const _cosDeviceContext* ctx, const unsigned char* serialNumber,
                       unsigned long length) {
        return this->writeSerialNumber(dev, ctx, serialNumber, length);
    }
    // The four line parameters are not used: the modules change only their rate.
    COSAPI_RET switchSerialParameter(void* dev, const _cosDeviceContext* ctx, unsigned int baud,
                                     unsigned char, unsigned char, unsigned char,
                                     unsigned char) override {
        return this->switchBaudRate(dev, ctx, baud);
    }
    COSAPI_RET calibrate_communication(void* dev, const _cosDeviceContext* ctx) {
        return this->calibrateLine(dev, ctx);
    }

  protected:
    _COSAPI_COSTYPE m_cosType;
};

#endif
