#ifndef TESTS_UNIT_COSAPI_COSAPITESTSUPPORT_H
#define TESTS_UNIT_COSAPI_COSAPITESTSUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/COSInstance.h"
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

// Emulated modules on an otherwise empty bus.
class BusTest : public ::testing::Test {
  protected:
    void SetUp() override { usbemu::EmulatedBus::instance().unplugAll(); }
    void TearDown() override {
        modules.clear();
        usbemu::EmulatedBus::instance().unplugAll();
    }

    emu::ModuleEmulator& plug(emu::UsbIdentity usb) {
        emu::ModuleIdentity identity;
        identity.usb = usb;
        modules.push_back(std::make_unique<emu::ModuleEmulator>(identity));
        return *modules.back();
    }

    std::vector<std::unique_ptr<emu::ModuleEmulator>> modules;
};

// The API objects an instance holds, of every family.
inline size_t apiObjectCount(const COSInstance& instance) {
    const void* slots[] = {instance.m_ewalletAPI, instance.m_fpAPI,      instance.m_authAPI,
                           instance.m_devAPI,     instance.m_skfAPI,     instance.m_diskAPI,
                           instance.m_testAPI,    instance.m_readerAPI,  instance.m_tqbnAPI,
                           instance.m_taxAPI,     instance.m_printerAPI, instance.m_qbtxAPI,
                           instance.m_spiAPI};
    size_t n = 0;
    for (const void* slot : slots) {
        n += slot != nullptr ? 1 : 0;
    }
    return n;
}

}  // namespace cosapitest

#endif
