#ifndef TESTS_UNIT_TRANSPORT_TRANSPORTTESTSUPPORT_H
#define TESTS_UNIT_TRANSPORT_TRANSPORTTESTSUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/cores/ModuleCheckSupport.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "emulator/module/ModuleEmulator.h"

namespace transporttest {

// Opens the one device on the emulated bus through the I/O layer.
inline DeviceIoHandle* connectOnlyDevice() {
    DeviceIoEnumElement elements[4];
    size_t count = 4;
    if (DeviceIo_EnumDevice_Ex(nullptr, elements, &count) != devio::OK || count != 1) {
        return nullptr;
    }
    DeviceIoHandle* handle = nullptr;
    DeviceIo_Connect_Ex(&elements[0], nullptr, &handle);
    return handle;
}

inline _cosDeviceContext timeoutContext(uint64_t milliseconds) {
    _cosDeviceContext ctx{};
    ctx.timeoutEnabled = 1;
    ctx.timeout = milliseconds;
    return ctx;
}

// Installs the module command set's step check, as the cores of the module families do:
// a transport that owes a reply goes on once the check put it back in step.
inline void installModuleCheck(BaseAPIEx_WBFKey& transport) {
    Core_InstallModuleCheck(&transport);
}

// One module command and its reply through a transport.
struct Exchange {
    CmdSet_SModule command;
    CmdSet_SModule reply;
    ProtocalParam_WBFKey param;

    explicit Exchange(unsigned char cmd, const unsigned char* data = nullptr,
                      unsigned long length = 0) {
        command.compose(cmd, data, length);
        reply.resetInData();
    }
    COSAPI_RET run(BaseAPIEx_WBFKey& transport, void* device, const _cosDeviceContext& ctx,
                   const CmdCryptParam* crypt = nullptr) {
        return transport.sendCommand(device, &ctx, crypt, nullptr, &param, &command, &reply);
    }
};

// A module emulator on an otherwise empty bus, connected through the I/O layer.
class ModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        usbemu::EmulatedBus::instance().unplugAll();
        module = std::make_unique<emu::ModuleEmulator>();
        device = connectOnlyDevice();
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        if (device != nullptr) {
            DeviceIo_DisConnect_Ex(device, nullptr);
        }
        module.reset();
        usbemu::EmulatedBus::instance().unplugAll();
    }

    std::unique_ptr<emu::ModuleEmulator> module;
    DeviceIoHandle* device = nullptr;
    _cosDeviceContext ctx = timeoutContext(500);
};

}  // namespace transporttest

#endif
