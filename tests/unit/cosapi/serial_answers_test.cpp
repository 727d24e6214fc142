// Connections on a serial line through the public calls: a lock-module package that
// acknowledges nothing is no success, and a loader without a download says so.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "emulator/module/FingerprintFamily.h"
#include "emulator/serial/SerialFingerprintModule.h"
#include "emulator/serial/SerialLockFirmware.h"
#include "emulator/serial/SerialModuleFirmware.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/cosapi/RoutedDeviceType.h"
#include "tests/unit/transport/SerialTestSupport.h"

namespace {

constexpr _DEV_DEVTYPE kSerialLineType = 0x14;

// A device of `Firmware` on a serial line that the public calls connect by COS type.
template <class Firmware>
class SerialLineConnection : public serialtest::SerialTest<Firmware> {
  protected:
    void SetUp() override {
        serialtest::SerialTest<Firmware>::SetUp();
        route = std::make_unique<cosapitest::RoutedDeviceType>(kSerialLineType, *this->line);
    }
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(COSAPI_DisConnect(handle, &this->ctx), cosret::OK);
            handle = nullptr;
        }
        route.reset();
        serialtest::SerialTest<Firmware>::TearDown();
    }
    COSAPI_RET connect(_COSAPI_COSTYPE type) {
        if (handle != nullptr) {
            EXPECT_EQ(COSAPI_DisConnect(handle, &this->ctx), cosret::OK);
            handle = nullptr;
        }
        return cosapitest::connectByType(type, "serial", &this->ctx, &handle);
    }
    // The device sends its last answer once more, late.
    void answerAgain() {
        const std::vector<emu::Bytes> replies = this->line->replies();
        ASSERT_FALSE(replies.empty());
        this->line->sendRaw(replies.back());
    }

    std::unique_ptr<cosapitest::RoutedDeviceType> route;
    void* handle = nullptr;
};

// A lock module that answers every packet with a package of `identifier` and `content`.
class LockModuleAnswers : public SerialLineConnection<emu::SerialLockFirmware> {
  protected:
    void SetUp() override {
        SerialLineConnection::SetUp();
        firmware.setHandler([this](const emu::LockPacket& request) {
            emu::LockPacket reply;
            reply.address = request.address;
            reply.identifier = identifier;
            reply.content = content;
            return std::optional<emu::LockPacket>(reply);
        });
    }

    uint8_t identifier = emu::SerialLockFirmware::kAcknowledgement;
    emu::Bytes content{0x00};
};

// A lock module's call on a connection of its COS type.
struct LockCall {
    const char* name;
    _COSAPI_COSTYPE type;
    std::function<COSAPI_RET(void* handle, const _cosDeviceContext* ctx)> run;
};

const LockCall kLockCalls[] = {
    {"clear firmware", SERIAL_LOCK_MOC,
     [](void* handle, const _cosDeviceContext* ctx) {
         return COSAPI_FPModule_ClearCOS(handle, ctx);
     }},
    {"line speed", SERIAL_LOCK_MOC,
     [](void* handle, const _cosDeviceContext* ctx) {
         return COSAPI_SwitchSerialParameter(handle, ctx, 57600, 0, 0, 0, 0);
     }},
    {"version text", SERIAL_LOCK2_MOC,
     [](void* handle, const _cosDeviceContext* ctx) {
         _COSAPI_DevInfo info{};
         return COSAPI_GetDeviceInfo(handle, ctx, devinfo::FIRMWARE_VERSION, &info);
     }},
};

TEST_F(LockModuleAnswers, APackageThatIsNoAcknowledgementIsRefused) {
    constexpr uint8_t kData = 0x02;
    constexpr uint8_t kEndOfData = 0x08;
    for (const LockCall& call : kLockCalls) {
        SCOPED_TRACE(call.name);
        ASSERT_EQ(connect(call.type), cosret::OK);
        identifier = emu::SerialLockFirmware::kAcknowledgement;
        content = {0x00};
        EXPECT_EQ(call.run(handle, &ctx), cosret::OK);
        // A failure code at the head of a data package acknowledges nothing either.
        for (const uint8_t package : {kData, kEndOfData}) {
            identifier = package;
            content = {0x9F, 0x00};
            EXPECT_EQ(call.run(handle, &ctx), cosret::RECEIVE_DATA_INVALID) << int(package);
        }
    }
}

using SerialLoaderDownload = SerialLineConnection<emu::SerialModuleFirmware>;

TEST_F(SerialLoaderDownload, TheFirstLoaderRefusesADownloadWithoutSending) {
    ASSERT_EQ(connect(SERIAL_FPMODULE_LOADER), cosret::OK);
    const size_t written = line->writes().size();
    const unsigned char file[] = {'U', '0', '1', '\n'};
    EXPECT_EQ(COSAPI_FPModule_DownloadCOS(handle, &ctx, file, sizeof(file), nullptr, nullptr),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(line->writes().size(), written);
}

}  // namespace
