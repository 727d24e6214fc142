#ifndef TESTS_UNIT_FPMODULE_SERIALMODULETESTSUPPORT_H
#define TESTS_UNIT_FPMODULE_SERIALMODULETESTSUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "emulator/module/FingerprintFamily.h"
#include "emulator/serial/SerialDevice.h"
#include "emulator/serial/SerialFingerprintModule.h"
#include "tests/unit/fpmodule/FPModuleTestSupport.h"

namespace fptest {

// The emulated fingerprint module on a serial line and the serial transport to it,
// with the feature record of a product-line-1 module at firmware level 16.
class SerialModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        line = std::make_unique<emu::SerialDevice>(module);
        ASSERT_NE(line->device(), nullptr);
        module.attach(line.get());
        ASSERT_EQ(setProductLine1Features(feature), cosret::OK);
        transport.m_feature = &feature;
    }
    // A fixture with API objects releases them first.
    void TearDown() override {
        module.attach(nullptr);
        line.reset();
    }

    void* device() const { return line->device(); }
    emu::FingerprintFamily& fingers() { return module.fingers(); }

    // The plain bodies of the packets that began with `command`, in order.
    std::vector<emu::Bytes> bodiesOf(uint8_t command) const {
        std::vector<emu::Bytes> found;
        for (const emu::Bytes& body : module.bodies()) {
            if (!body.empty() && body[0] == command) {
                found.push_back(body);
            }
        }
        return found;
    }

    emu::SerialFingerprintModule module;
    std::unique_ptr<emu::SerialDevice> line;
    BaseAPIEx_SerialFPModule transport;
    COSFeature_FPModule feature;
    _cosDeviceContext ctx{};
};

}  // namespace fptest

#endif
