/*
 * Connects an emulated match-on-chip module on an emulated USB bus through the public calls, and
 * checks what the connection sends, which APIs it sets up and how it ends. ConnectedModule plugs
 * the module in and holds the handle that a test connects and uses; note() records the order in
 * which chosen commands reach the module. ModuleToLoader builds on it: it connects, sends the
 * module to its loader, disconnects, and waits for the loader on the bus. TearDown disconnects
 * whatever handle is left, so a test that closes the connection itself has to set the handle to
 * null.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "COSAPI/COSAPI_Context.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/deviceio/UsbTestSupport.h"

namespace {

using cosapitest::BusTest;
using cosapitest::elementOf;
using cosapitest::enumerate;

// One match-on-chip module, connected through the public calls as `type`.
class ConnectedModule : public BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        module = &plug(emu::kCommon80Module);
        ctx.timeoutEnabled = 1;
        ctx.timeout = 2000;
    }
    void TearDown() override {
        // The handle is null when the test has disconnected by itself or its connection failed;
        // closing is skipped then, so that no connection is closed twice.
        if (handle != nullptr) {
            EXPECT_EQ(COSAPI_DisConnect(handle, &ctx), cosret::OK);
        }
        BusTest::TearDown();
    }
    COSAPI_RET connect(_COSAPI_COSTYPE type) {
        // The bus is enumerated anew at each connection, so a module that has changed to its
        // loader or back is found in its present form.
        const _COSAPI_ENUM_ELEMENT element = elementOf(enumerate(), type);
        return COSAPI_Connect(&element, &ctx, &handle);
    }
    // From now on `command` is noted in `order` before the module handles it.
    void note(uint8_t command) {
        // The handler in place is kept and called by the new one, so noting a command leaves the
        // module's answer as it was.
        emu::ModuleCore::Handler inner = module->core().handler(command);
        module->core().setHandler(command, [this, command, inner](const emu::Bytes& data) {
            {
                // The lock covers the list alone and is released before the inner handler runs.
                std::lock_guard<std::mutex> lock(orderMutex);
                order.push_back(command);
            }
            return inner(data);
        });
    }
    usbemu::DeviceStats stats() {
        return usbemu::EmulatedBus::instance().stats(module->deviceId());
    }

    emu::ModuleEmulator* module = nullptr;
    _cosDeviceContext ctx{};
    void* handle = nullptr;
    std::mutex orderMutex;
    std::vector<uint8_t> order;
};

TEST_F(ConnectedModule, MatchOnChipConnectionDrainsThenAsksIdentityAndChannel) {
    // Both commands are noted before connecting, because the connection itself sends them.
    note(0xA1);
    note(0xB1);
    ASSERT_EQ(connect(USB_MOC_TR560), cosret::OK);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(order, (std::vector<uint8_t>{0xA1, 0xB1}));
    // One read more than the two replies and the read away before each command: the
    // stale reply drained first.
    const usbemu::DeviceStats s = stats();
    // 0x81 is the endpoint towards the host and 0x01 the one towards the device. With one write
    // for each of the two commands, the reads come to 2 * 2 + 1 = 5.
    EXPECT_EQ(s.transfers.at(0x81), 2 * s.transfers.at(0x01) + 1);

    // The handle given out by the public calls points to a _COSAPIContext, through which the test
    // can see the APIs chosen for the type.
    const _COSAPIContext* context = static_cast<_COSAPIContext*>(handle);
    const COSInstance* instance = context->instance;
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(context->cosType, USB_MOC_TR560);
    EXPECT_NE(instance->m_fpAPI, nullptr);
    EXPECT_NE(instance->m_devAPI, nullptr);
    EXPECT_NE(instance->m_testAPI, nullptr);
    EXPECT_EQ(instance->m_authAPI, nullptr);
    EXPECT_EQ(instance->m_qbtxAPI, nullptr);
    // This cast is unchecked: it holds as long as this COS type gets a BaseAPIEx_WBFKey as its
    // base API.
    EXPECT_EQ(static_cast<BaseAPIEx_WBFKey*>(instance->m_baseAPI)->m_delay, 10u);
}

// The module answers 0xB1, the second command of a connection, with an error, so the connection
// fails when the device is already open. The equal counts of opens and closes show that the
// failure path closes it again.
TEST_F(ConnectedModule, AFailedReadinessClosesTheDeviceAndFreesTheHandle) {
    module->core().setHandler(0xB1, [](const emu::Bytes&) {
        return emu::CommandResult::answer(emu::status::COMMON_ERROR);
    });
    // A recognisable value that nothing may dereference: a failed connection has to leave the
    // caller's handle as it was.
    void* const untouched = reinterpret_cast<void*>(0x77);
    handle = untouched;
    EXPECT_NE(connect(USB_MOC_TR560), cosret::OK);
    EXPECT_EQ(handle, untouched);
    // Cleared before TearDown, which would otherwise disconnect the made-up pointer.
    handle = nullptr;
    const usbemu::DeviceStats s = stats();
    EXPECT_EQ(s.opens, s.closes);
    EXPECT_EQ(s.openHandles, 0u);
}

TEST_F(ConnectedModule, DeviceInformationWithTheServicesFlagSets) {
    ASSERT_EQ(connect(USB_MOC_TR560), cosret::OK);
    const emu::ModuleIdentity id = module->identity();

    // Left without initial values: the empty version text checked below has to come from the call,
    // which was not asked for that text.
    _COSAPI_DevInfo info;
    ASSERT_EQ(COSAPI_GetDeviceInfo(handle, nullptr, 0x261810 | devinfo::COS_TYPE, &info),
              cosret::OK);
    EXPECT_EQ(info.bCOSType, 0xAC);
    EXPECT_EQ(info.pbCOSVersion[3], id.version[3]);
    EXPECT_EQ(info.dwFPIndexEnd, id.slotIndexEnd);
    EXPECT_EQ(info.dwFPStartIndex, id.slotIndexStart);
    EXPECT_EQ(info.dwMaxEnrollCount, id.enrollTouches);
    EXPECT_EQ(info.dwMinEnrollCount, id.enrollTouches);
    EXPECT_EQ(info.dwProductID, id.productId);
    EXPECT_EQ(memcmp(info.pbChipID, id.chipId.data(), id.chipId.size()), 0);
    EXPECT_EQ(info.pbChipID[31], 0xFF);
    EXPECT_EQ(info.szFirmwareVersion[0], '\0');

    ASSERT_EQ(COSAPI_GetDeviceInfo(handle, nullptr, 0x8000, &info), cosret::OK);
    EXPECT_STREQ(info.szFirmwareVersion, id.versionText.c_str());
    // The structure is the one used before: its COS type was 0xAC after the first call and is 0
    // now, so a call clears the fields it was not asked for instead of leaving old values in them.
    EXPECT_EQ(info.bCOSType, 0);
    EXPECT_EQ(info.dwFPIndexEnd, 0u);

    ASSERT_EQ(COSAPI_GetDeviceInfo(handle, nullptr, 0x10, &info), cosret::OK);
    // The refused flag leaves the connection usable, as the validity check after it shows.
    EXPECT_EQ(COSAPI_GetDeviceInfo(handle, nullptr, 0x80000, &info), cosret::NOT_SUPPORTED);
    EXPECT_EQ(COSAPI_Test_CheckDeviceValid(handle, nullptr), cosret::OK);
}

}  // namespace

namespace {

// A module connected as `type` sent to its loader, the loader on the bus.
class ModuleToLoader : public ConnectedModule {
  protected:
    // A failed ASSERT in here ends this helper, not the test that called it.
    void switchToLoader(_COSAPI_COSTYPE type) {
        ASSERT_EQ(connect(type), cosret::OK);
        EXPECT_EQ(COSAPI_FPModule_ToLoader(handle, &ctx, 0, 0), cosret::OK);
        EXPECT_EQ(COSAPI_DisConnect(handle, &ctx), cosret::OK);
        handle = nullptr;
        // Two waits, because the module entering its loader and the loader being listed on the bus
        // are separate events; a connection made before the second would find no element to
        // connect.
        ASSERT_TRUE(usbtest::eventually([this] { return module->inLoader(); }));
        ASSERT_TRUE(awaitElement(USB_WBF_TR560_LOADER));
    }
    static bool awaitElement(_COSAPI_COSTYPE type) {
        return usbtest::eventually([type] {
            // The type of the element found is compared, so the wait goes on while the listing has
            // no element of this type.
            return elementOf(enumerate(), type).nCOSType == static_cast<uint32_t>(type);
        });
    }
};

TEST_F(ModuleToLoader, ModuleSentToItsLoaderConnectsAsTheLoader) {
    switchToLoader(USB_MOC_TR560);
    EXPECT_EQ(connect(USB_WBF_TR560_LOADER), cosret::OK);
}

// The data module's switch goes out without its answer being read: the loader that
// comes up in its place has nothing of the module's left to send.
TEST_F(ModuleToLoader, DataModuleSentToItsLoaderIsUpdatedAndComesBack) {
    switchToLoader(USB_MOC_DATA_TR560);
    ASSERT_EQ(connect(USB_WBF_TR560_LOADER), cosret::OK);
    const std::vector<unsigned char> image(5000, 0x5A);
    EXPECT_EQ(COSAPI_FPModule_UpdateCOS(handle, &ctx, image.data(),
                                        static_cast<unsigned long>(image.size()), nullptr, nullptr),
              cosret::OK);
    EXPECT_EQ(COSAPI_DisConnect(handle, &ctx), cosret::OK);
    handle = nullptr;
    // After the update the module leaves its loader by itself, so the same two waits run the other
    // way before it is connected under its former type.
    ASSERT_TRUE(usbtest::eventually([this] { return !module->inLoader(); }));
    ASSERT_TRUE(awaitElement(USB_MOC_DATA_TR560));
    EXPECT_EQ(connect(USB_MOC_DATA_TR560), cosret::OK);
}

// The module's own commands reach the loader too: connecting as the module tells that the
// module runs its loader, and leaves the loader ready for its own frames.
TEST_F(ModuleToLoader, ModuleRunningItsLoaderRefusesTheModulesConnection) {
    switchToLoader(USB_MOC_TR560);
    // Both module types are tried, the one it was connected as and the other; each refusal has to
    // leave the handle null and the loader able to accept the connection below.
    for (const _COSAPI_COSTYPE type : {USB_MOC_DATA_TR560, USB_MOC_TR560}) {
        EXPECT_EQ(connect(type), cosret::DEV_STATE_INVALID) << type;
        EXPECT_EQ(handle, nullptr);
    }
    ASSERT_EQ(connect(USB_WBF_TR560_LOADER), cosret::OK);
    _COSAPI_DevInfo info{};
    EXPECT_EQ(COSAPI_GetDeviceInfo(handle, &ctx, 0x18, &info), cosret::OK);
}

}  // namespace
