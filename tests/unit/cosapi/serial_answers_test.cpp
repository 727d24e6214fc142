// Connections on a serial line through the public calls: a loader without a download
// says so.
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
