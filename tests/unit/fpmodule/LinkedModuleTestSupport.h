#ifndef TESTS_UNIT_FPMODULE_LINKEDMODULETESTSUPPORT_H
#define TESTS_UNIT_FPMODULE_LINKEDMODULETESTSUPPORT_H

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/fpmodule/FPAPI_CorbyModule.h"
#include "COSAPI/fpmodule/FPAPI_HIDMOCFPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOCAdvFPModule.h"
#include "emulator/devices/CorbyFirmware.h"
#include "emulator/devices/HidReportFirmware.h"
#include "emulator/devices/LinkedFingerModule.h"
#include "emulator/serial/SerialDevice.h"
#include "emulator/serial/SerialModuleFirmware.h"
#include "tests/unit/fpmodule/FPModuleTestSupport.h"

namespace linkedtest {

using Bytes = std::vector<uint8_t>;

// A module with 256 slots, whose slot table fills 32 bytes.
inline emu::ModuleIdentity fullTableIdentity() {
    emu::ModuleIdentity identity;
    identity.slotIndexEnd = 255;
    return identity;
}

// A serial line that keeps the transfer limit each write carried (0: none).
class WriteLimitLine : public emu::SerialDevice {
  public:
    using emu::SerialDevice::SerialDevice;

    DEVIO_RET exchange(const _deviceContext* control, const unsigned char* out, size_t outLength,
                       unsigned char* in, size_t* inLength) override {
        if (control != nullptr && control->direction == devdir::WRITE) {
            std::lock_guard<std::mutex> lock(m_limitsMutex);
            m_limits.push_back(control->timeoutEnabled != 0 ? control->timeout : 0);
        }
        return emu::SerialDevice::exchange(control, out, outLength, in, inLength);
    }
    std::vector<uint64_t> writeLimits() const {
        std::lock_guard<std::mutex> lock(m_limitsMutex);
        return m_limits;
    }

  private:
    mutable std::mutex m_limitsMutex;
    std::vector<uint64_t> m_limits;
};

// A module on a serial line that matches against lists, driven by `Api`.
template <class Api>
struct SerialFamilyOf {
    explicit SerialFamilyOf(emu::FrameHandler bodies) {
        firmware.setHandler(std::move(bodies));
        feature.m_supportListMatch = 1;
        transport.m_feature = &feature;
    }
    void* device() const { return line.device(); }

    emu::SerialModuleFirmware firmware;
    WriteLimitLine line{firmware};
    COSFeature_FPModule feature;
    BaseAPIEx_SerialFPModule transport;
    Api api{&transport};
};
using SerialFamily = SerialFamilyOf<FPAPI_SerialMOCFPModule>;
using SerialAdvFamily = SerialFamilyOf<FPAPI_SerialMOCAdvFPModule>;

// A module behind HID reports that matches against lists.
struct HidFamily {
    explicit HidFamily(emu::FrameHandler bodies)
        : firmware(emu::HidReportLayout::key(), emu::modulePacketAnswers(std::move(bodies))) {
        feature.m_supportListMatch = 1;
        transport.m_feature = &feature;
    }
    void* device() const { return link.device(); }

    emu::HidReportFirmware firmware;
    emu::MessageDevice link{firmware};
    COSFeature_FPModule feature;
    BaseAPIEx_HIDKey transport;
    FPAPI_HIDMOCFPModule api{&transport};
};

// A module behind a mass-storage interface.
struct CorbyFamily {
    explicit CorbyFamily(emu::FrameHandler bodies)
        : firmware(emu::modulePacketAnswers(std::move(bodies))) {}
    void* device() const { return link.device(); }

    emu::CorbyFirmware firmware;
    emu::MessageDevice link{firmware};
    BaseAPIEx_CorbyModule transport;
    FPAPI_CorbyModule api{&transport};
};

// A family's module driven through its emulated link. The module's finger model
// answers unless a test sets `handler`; every command body the module read is kept.
template <class Family>
class LinkedModuleTest : public ::testing::Test {
  protected:
    LinkedModuleTest()
        : family([this](const Bytes& body) {
              {
                  std::lock_guard<std::mutex> lock(m_bodiesMutex);
                  bodies.push_back(body);
              }
              return handler(body);
          }) {}

    void SetUp() override { ASSERT_NE(device(), nullptr); }

    void* device() const { return family.device(); }
    FPAPI& api() { return family.api; }
    emu::FingerprintFamily& fingers() { return module.fingers(); }

    // The command bytes of the bodies the module read, in order.
    Bytes commands() const {
        std::lock_guard<std::mutex> lock(m_bodiesMutex);
        Bytes sent;
        for (const Bytes& body : bodies) {
            sent.push_back(body.empty() ? 0 : body[0]);
        }
        return sent;
    }
    // Every command body the module read, in order (the worker threads add to it).
    std::vector<Bytes> received() const {
        std::lock_guard<std::mutex> lock(m_bodiesMutex);
        return bodies;
    }
    // The module answers `command` with `reply` (status, then data) and everything
    // else as before.
    void answer(uint8_t command, Bytes reply) {
        emu::FrameHandler inner = handler;
        handler = [command, reply, inner](const Bytes& body) -> std::optional<Bytes> {
            return !body.empty() && body[0] == command ? reply : inner(body);
        };
    }
    // The module answers `command` in turn with `replies`, then as before.
    void answerInTurn(uint8_t command, std::vector<Bytes> replies) {
        emu::FrameHandler inner = handler;
        auto queue = std::make_shared<std::vector<Bytes>>(std::move(replies));
        handler = [command, queue, inner](const Bytes& body) -> std::optional<Bytes> {
            if (body.empty() || body[0] != command || queue->empty()) {
                return inner(body);
            }
            Bytes reply = queue->front();
            queue->erase(queue->begin());
            return reply;
        };
    }

    emu::LinkedFingerModule module{fullTableIdentity()};
    emu::FrameHandler handler = [this](const Bytes& body) { return module.answer(body); };
    mutable std::mutex m_bodiesMutex;
    std::vector<Bytes> bodies;
    _cosDeviceContext ctx{};
    Family family;
};

}  // namespace linkedtest

#endif
