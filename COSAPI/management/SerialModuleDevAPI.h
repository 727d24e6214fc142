#ifndef COSAPI_MANAGEMENT_SERIALMODULEDEVAPI_H
#define COSAPI_MANAGEMENT_SERIALMODULEDEVAPI_H

#include <utility>
#include <vector>

#include "COSAPI/management/ModuleDevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/ProtocalParam_Serial.h"

// How one module command travels on the serial line.
struct SerialCommandForm {
    uint64_t timeout = 0;  // ms; 0 keeps the caller's context as it is
    bool resends = false;  // the transport sends it again after a lost or damaged reply
};

// The forms of a family's commands: `fallback` for every command not listed.
struct SerialCommandForms {
    SerialCommandForm fallback;
    std::vector<std::pair<unsigned char, SerialCommandForm>> listed;

    SerialCommandForm of(unsigned char command) const;
};

// What the device APIs of the fingerprint modules on a serial line share: each command
// in its family's form, and the serial-only commands (serial number, baud rate, line
// calibration) for the classes that offer them.
class SerialModuleDevAPI
    : public ModuleDevAPI<BaseAPIEx_SerialFPModule, ProtocalParam_SerialFPModule> {
  public:
    COSAPI_RET fpModuleToLoader(void* dev, const _cosDeviceContext* ctx);

  protected:
    // `writtenLoaderSwitch`: the to-loader command is only written, on the current
    // channel, and the write's result returned; otherwise it is a plain exchange.
    SerialModuleDevAPI(BaseAPIEx_SerialFPModule* baseAPI, const WBFDevInfoRules& rules,
                       SerialCommandForms forms, bool writtenLoaderSwitch);

    COSAPI_RET run(void* dev, const _cosDeviceContext* ctx, bool channel, unsigned char command,
                   const unsigned char* data, unsigned long length, CmdSet_SModule& reply) override;
    COSAPI_RET switchToLoader(void* dev, const _cosDeviceContext* ctx,
                              const unsigned char* guard) override;

    // 0xA2 with the caller's bytes, plain; a null serial number is ARGUMENTBAD.
    COSAPI_RET writeSerialNumber(void* dev, const _cosDeviceContext* ctx,
                                 const unsigned char* serialNumber, unsigned long length);
    // 0xA0 with the code of one of the five rates; any other rate is ARGUMENTBAD with
    // nothing sent. The host side of the line keeps its rate.
    COSAPI_RET switchBaudRate(void* dev, const _cosDeviceContext* ctx, unsigned int baud);
    // 0xA5 with 200 bytes of 55 AA; the exchange's result, the module's status unread.
    COSAPI_RET calibrateLine(void* dev, const _cosDeviceContext* ctx);

  private:
    // One command in its form; the transport's result, the status left in `reply`.
    COSAPI_RET exchange(void* dev, const _cosDeviceContext* ctx, bool channel,
                        unsigned char command, const unsigned char* data, unsigned long length,
                        CmdSet_SModule& reply);

    SerialCommandForms m_forms;
    bool m_writtenLoaderSwitch;
};

#endif
