/*
 * Checks the two firmware types of the fingerprint disk, the loader and the test firmware, first
 * as the factory builds them and then connected to an emulated disk through the public calls. In
 * the fixture, a route leads the row's device type to a message link, which passes the calls to
 * the emulated firmware over a shared disk state. The tests then read the link's recorded calls
 * and that state to see what really reached the device.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/COSFactory.h"
#include "COSAPI/COSInstance.h"
#include "COSAPI/disk/DevAPI_FPDiskLoader.h"
#include "COSAPI/disk/DevAPI_FPDiskTestCOS.h"
#include "emulator/devices/DiskFirmware.h"
#include "emulator/devices/DiskState.h"
#include "emulator/devices/MessageDevice.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/cosapi/RoutedDeviceType.h"

namespace {

// A false flag stands for the other class, not for a missing object.
struct FirmwareRow {
    _COSAPI_COSTYPE type;
    _DEV_DEVTYPE devType;
    bool loaderTransport;  // else the fingerprint disk's transport
    bool loaderApi;        // else the test firmware's
};

// The connection tests pick their row by position, 0 for the loader and 1 for the test firmware,
// so the order must stay.
const FirmwareRow kFirmwareRows[] = {
    {MASS_FPDISK_LOADER, 0x1C, true, true},
    {MASS_FPDISK_TESTCOS, 0x1F, false, false},
};

TEST(FactoryFPDiskFirmware, EachTypeGetsItsTransportAndDeviceApiAlone) {
    for (const FirmwareRow& row : kFirmwareRows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.type);
        COSInstance* instance = nullptr;
        ASSERT_EQ(COSFactory::getCOSInstance(nullptr, row.type, &instance), cosret::OK);
        ASSERT_NE(instance, nullptr);
        // dynamic_cast gives null for another class and for a null pointer. The two results are
        // compared with opposite values, so a missing transport fails one of them.
        const bool simple = dynamic_cast<BaseAPIEx_SimpleDisk*>(instance->m_baseAPI) != nullptr;
        const bool vexoTR = dynamic_cast<BaseAPIEx_VexoTR*>(instance->m_baseAPI) != nullptr;
        EXPECT_EQ(simple, row.loaderTransport);
        EXPECT_EQ(vexoTR, !row.loaderTransport);
        EXPECT_EQ(dynamic_cast<DevAPI_FPDiskLoader*>(instance->m_devAPI) != nullptr, row.loaderApi);
        EXPECT_EQ(dynamic_cast<DevAPI_FPDiskTestCOS*>(instance->m_devAPI) != nullptr,
                  !row.loaderApi);
        // The device API and nothing else.
        EXPECT_EQ(cosapitest::apiObjectCount(*instance), 1u);
        cosapitest::expectDevType(row.type, row.devType);
        COSFactory::releaseCOSInstance(instance);
    }
}

class FPDiskFirmwareConnection : public ::testing::Test {
  protected:
    FPDiskFirmwareConnection() : state(std::make_shared<emu::DiskState>(setup())) {}
    static emu::DiskSetup setup() {
        emu::DiskSetup s;
        s.serial = {'S', 'N', '4', '2'};
        return s;
    }
    // Connects `row`'s type to the emulated disk by its device type.
    COSAPI_RET connect(const FirmwareRow& row) {
        // The route must stand before the connection is made, and it is a member because the tests
        // go on using the handle after this function returns.
        route = std::make_unique<cosapitest::RoutedDeviceType>(row.devType, link);
        return cosapitest::connectByType(row.type, "fp-disk", &ctx, &handle);
    }

    // The order of the members matters: the firmware is built from the state and the link from the
    // firmware. The route comes last, so it is destroyed while the link still exists.
    std::shared_ptr<emu::DiskState> state;
    emu::DiskFirmware firmware{state, std::nullopt};
    emu::MessageDevice link{firmware};
    _cosDeviceContext ctx{};
    void* handle = nullptr;
    std::unique_ptr<cosapitest::RoutedDeviceType> route;
};

TEST_F(FPDiskFirmwareConnection, TheLoaderConnectsAndAnswersThePublicCalls) {
    ASSERT_EQ(connect(kFirmwareRows[0]), cosret::OK);
    _COSAPI_DevInfo info{};
    ASSERT_EQ(COSAPI_GetDeviceInfo(handle, &ctx, devinfo::SERIAL_NUMBER, &info), cosret::OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(info.pbSerialNumber), "SN42");
    const unsigned char image[64] = {1, 2, 3};
    // Both image calls below must refuse the image before anything is sent, so the number of calls
    // may not change.
    const size_t before = link.calls().size();
    EXPECT_EQ(COSAPI_FPModule_DownloadCOS(handle, &ctx, image, sizeof(image), nullptr, nullptr),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(COSAPI_FPModule_UpdateCOS(handle, &ctx, image, sizeof(image), nullptr, nullptr),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(link.calls().size(), before);
    ASSERT_EQ(COSAPI_FPModule_ClearCOS(handle, &ctx), cosret::OK);
    EXPECT_EQ(COSAPI_DisConnect(handle, &ctx), cosret::OK);
    // The identify command, the serial number and the clear form.
    const std::vector<emu::HostCall> calls = link.calls();
    // Three calls in all also means that disconnecting sends nothing.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(calls[2].out.begin(), calls[2].out.begin() + 11),
              (std::vector<uint8_t>{16, 0xFC, 0xC3, 0, 0, 0, 0, 0, 0, 0x02, 0}));
}

TEST_F(FPDiskFirmwareConnection, TheTestFirmwareRebootsThroughThePublicClear) {
    ASSERT_EQ(connect(kFirmwareRows[1]), cosret::OK);
    // Unlike the loader, the test firmware is connected without any exchange.
    EXPECT_TRUE(link.calls().empty());
    _COSAPI_DevInfo info{};
    EXPECT_EQ(COSAPI_GetDeviceInfo(handle, &ctx, devinfo::SERIAL_NUMBER, &info),
              cosret::NOT_SUPPORTED);
    ASSERT_EQ(COSAPI_FPModule_ClearCOS(handle, &ctx), cosret::OK);
    // The clear is visible only as a reboot in the shared state; the firmware's own command list
    // stays empty.
    EXPECT_EQ(state->loaderExit(), emu::DiskState::LoaderExit::Reboot);
    EXPECT_EQ(COSAPI_DisConnect(handle, &ctx), cosret::OK);
    EXPECT_TRUE(firmware.commands().empty());
}

TEST_F(FPDiskFirmwareConnection, ALoaderThatDoesNotNameItselfIsNotConnected) {
    // An answer of another device, ahead of the loader's own.
    link.queue({'X', 'X', 'X', 'X'});
    // The queued answer is read in place of the loader's reply to the identify command, so
    // connecting fails and no handle is left to disconnect.
    EXPECT_EQ(connect(kFirmwareRows[0]), cosret::DEV_AUTH_FAIL);
    EXPECT_EQ(handle, nullptr);
}

}  // namespace
