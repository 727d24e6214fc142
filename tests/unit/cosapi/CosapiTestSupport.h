#ifndef TESTS_UNIT_COSAPI_COSAPITESTSUPPORT_H
#define TESTS_UNIT_COSAPI_COSAPITESTSUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/COSAPI_Context.h"
#include "COSAPI/COSFactory.h"
#include "COSAPI/COSInstance.h"
#include "COSAPI/api/DevAPI.h"
#include "emulator/module/ModuleEmulator.h"

namespace cosapitest {

inline std::vector<_COSAPI_ENUM_ELEMENT> enumerate() {
    unsigned long count = 0;
    if (COSAPI_EnumDevice(nullptr, nullptr, &count) != cosret::OK) {
        return {};
    }
    std::vector<_COSAPI_ENUM_ELEMENT> elements(count);
    if (count == 0 || COSAPI_EnumDevice(nullptr, elements.data(), &count) != cosret::OK) {
        return {};
    }
    elements.resize(count);
    return elements;
}

inline _COSAPI_ENUM_ELEMENT elementOf(const std::vector<_COSAPI_ENUM_ELEMENT>& elements,
                                      _COSAPI_COSTYPE type) {
    for (const _COSAPI_ENUM_ELEMENT& element : elements) {
        if (element.nCOSType == type) {
            return element;
        }
    }
    return _COSAPI_ENUM_ELEMENT{};
}

// The thirteen API objects of an instance, each under its family's name.
inline std::vector<std::pair<std::string, const void*>> apiObjects(const COSInstance& instance) {
    return {{"EWallet", instance.m_ewalletAPI}, {"FP", instance.m_fpAPI},
            {"Auth", instance.m_authAPI},       {"Dev", instance.m_devAPI},
            {"SKF", instance.m_skfAPI},         {"Disk", instance.m_diskAPI},
            {"Test", instance.m_testAPI},       {"Reader", instance.m_readerAPI},
            {"TQBN", instance.m_tqbnAPI},       {"Tax", instance.m_taxAPI},
            {"Printer", instance.m_printerAPI}, {"QBTX", instance.m_qbtxAPI},
            {"SPI", instance.m_spiAPI}};
}

// Builds the connection of `type` over the open device handle `device` and readies the
// device with `name`, as COSAPI_Connect does once the link is open. The status is that
// of the first step that fails; the caller frees `*handle` in any case.
inline COSAPI_RET connectOver(void* device, _COSAPI_COSTYPE type, _cosDeviceContext* ctx,
                              const unsigned char* name, unsigned long nameLength,
                              _COSAPIContext** handle) {
    const COSAPI_RET ret = COSAPI_Inner_InitContext(handle, device, type);
    if (ret != cosret::OK) {
        return ret;
    }
    return (*handle)->instance->m_devAPI->initdevice(device, ctx, name, nameLength);
}

// Emulated modules on an otherwise empty bus.
class BusTest : public ::testing::Test {
  protected:
    // The addresses go on from test to test: a test's modules are at paths that no module
    // of the tests just before had, so that what the library keeps for a device's path
    // (what its link owed when a test ended) does not reach them.
    void SetUp() override { usbemu::EmulatedBus::instance().unplugAll(true); }
    void TearDown() override {
        modules.clear();
        usbemu::EmulatedBus::instance().unplugAll(true);
    }

    emu::ModuleEmulator& plug(emu::UsbIdentity usb) {
        emu::ModuleIdentity identity;
        identity.usb = usb;
        modules.push_back(std::make_unique<emu::ModuleEmulator>(identity));
        return *modules.back();
    }

    std::vector<std::unique_ptr<emu::ModuleEmulator>> modules;
};

// Calls `call` again while it answers DEV_WAITING, the module having nothing new yet, for
// half a minute at most.
inline COSAPI_RET pastWaiting(const std::function<COSAPI_RET()>& call) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    COSAPI_RET ret = call();
    while (ret == cosret::DEV_WAITING && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ret = call();
    }
    return ret;
}

// A module on the bus connected through the public calls under the caller's context
// `ctx`; the connection ends with the test.
class ConnectedModuleTest : public BusTest {
  protected:
    void connectAs(_COSAPI_COSTYPE type) {
        module = &plug(emu::kCommon80Module);
        const _COSAPI_ENUM_ELEMENT element = elementOf(enumerate(), type);
        ASSERT_EQ(COSAPI_Connect(&element, &ctx, &handle), cosret::OK);
    }
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(COSAPI_DisConnect(handle, &ctx), cosret::OK);
        }
        BusTest::TearDown();
    }

    emu::ModuleEmulator* module = nullptr;
    _cosDeviceContext ctx{};
    void* handle = nullptr;
};

// The API objects an instance holds, of every family.
inline size_t apiObjectCount(const COSInstance& instance) {
    size_t n = 0;
    for (const auto& [family, object] : apiObjects(instance)) {
        n += object != nullptr ? 1 : 0;
    }
    return n;
}

// Expects no object in every family of `instance` but those named in `offered`.
inline void expectOnlyFamilies(const COSInstance& instance,
                               std::initializer_list<const char*> offered) {
    for (const auto& [family, object] : apiObjects(instance)) {
        const bool listed = std::find(offered.begin(), offered.end(), family) != offered.end();
        if (!listed) {
            EXPECT_EQ(object, nullptr) << family;
        }
    }
}

// Whether `object` is of class T itself, not of a class derived from it.
template <typename T, typename Base>
bool exactly(const Base* object) {
    return object != nullptr && typeid(*object) == typeid(T);
}

// Expects `object` to be of class `*expected` itself; a null `expected`: no object.
template <typename T>
void expectClass(const T* object, const std::type_info* expected, const char* slot) {
    SCOPED_TRACE(slot);
    if (expected == nullptr) {
        EXPECT_EQ(object, nullptr);
        return;
    }
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(typeid(*object), *expected) << typeid(*object).name();
}

// Expects the factory to map `type` to the device type `devType`.
inline void expectDevType(_COSAPI_COSTYPE type, _DEV_DEVTYPE devType) {
    _DEV_DEVTYPE found = 0;
    EXPECT_EQ(COSFactory::devTypeFromCOSType(type, &found), cosret::OK);
    EXPECT_EQ(found, devType);
}

}  // namespace cosapitest

#endif
