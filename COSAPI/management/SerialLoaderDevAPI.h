#ifndef COSAPI_MANAGEMENT_SERIALLOADERDEVAPI_H
#define COSAPI_MANAGEMENT_SERIALLOADERDEVAPI_H

#include <memory>

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/DeviceContext.h"
#include "COSAPI/api/DevAPI.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/RecvParser_SModule.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

// The module command that carries every loader sub-command.
inline constexpr unsigned char kSerialLoaderCommand = 0xEE;

// What the device APIs of the serial loaders share over their `Transport`: the
// connection's transport, which stays the connection's, the loader commands (module
// command 0xEE, sub-command E0 and a function byte), the update's dispatch and the raw
// pass-through. Every command goes out without channel key or framing parameter.
template <class Transport>
class SerialLoaderDevAPI : public DevAPI {
  public:
    static constexpr unsigned char kLoaderCommand = kSerialLoaderCommand;

    ~SerialLoaderDevAPI() override = default;

    // Writes the loader's information mask.
    COSAPI_RET getSupportedDevInfo(unsigned int* mask) override;
    // Sets up the transport's inter-process lock for the device name.
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long length) override;
    // Further arguments: image, length, progress, user value, update type (1 only).
    COSAPI_RET updateCOS(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Further arguments: command, length, reply, reply length; a module binary packet.
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Type 1 sends a module binary packet, type 2 a byte stream.
    COSAPI_RET sendCommandEx(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                             ...) override;

    virtual COSAPI_RET updateFPModuleCOS(void* dev, const _cosDeviceContext* ctx,
                                         const unsigned char* image, unsigned long length,
                                         COSAPI_ProgressCallback progress, void* user) = 0;

  protected:
    SerialLoaderDevAPI(Transport* transport, unsigned int mask);

    Transport* m_transport;
    std::unique_ptr<RecvParser_SModule> m_parser;

  private:
    unsigned int m_mask;
};

// One module command on `transport`, its status mapped; the reply stays in `reply`.
template <class On>
COSAPI_RET loaderModuleCommand(On& transport, void* dev, const _cosDeviceContext* ctx,
                               unsigned char command, const unsigned char* data,
                               unsigned long length, CmdSet_SModule& reply) {
    return wbf_module::runCommandOn(transport, nullptr, dev, ctx, nullptr, command, data, length,
                                    reply);
}

// Asks a loader for its version or state: the loader command with E0, the function
// byte and five zero bytes. A reply of fewer than `minimum` data bytes is
// RECEIVE_DATA_INVALID.
template <class On>
COSAPI_RET loaderQuery(On& transport, void* dev, const _cosDeviceContext* ctx,
                       unsigned char function, unsigned long minimum, CmdSet_SModule& reply) {
    const unsigned char query[7] = {0xE0, function, 0, 0, 0, 0, 0};
    const COSAPI_RET ret =
        loaderModuleCommand(transport, dev, ctx, kSerialLoaderCommand, query, 7, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    return reply.m_inDataLen < minimum ? cosret::RECEIVE_DATA_INVALID : cosret::OK;
}

#endif
