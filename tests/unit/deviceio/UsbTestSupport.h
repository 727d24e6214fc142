#ifndef TESTS_UNIT_DEVICEIO_USBTESTSUPPORT_H
#define TESTS_UNIT_DEVICEIO_USBTESTSUPPORT_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "COSAPI/DeviceIo/DeviceIoControl.h"
#include "COSAPI/DeviceIo/USBWBF.h"
#include "COSAPI/DeviceIo/USBWBF_Device.h"
#include "emulator/usb/EmulatedBus.h"

namespace usbtest {

using Bytes = std::vector<uint8_t>;

// Answers each IN transfer with the next queued reply of its endpoint; every OUT transfer
// to 0x01 queues its bytes as the next bulk reply (an echo). Nothing queued: no answer yet.
class EchoModel : public usbemu::DeviceModel {
  public:
    void onOut(uint8_t endpoint, const Bytes& data) override {
        written.push_back(data);
        if (endpoint == 0x01 && echo) {
            replies[0x81].push_back(data);
        }
    }
    bool onIn(uint8_t endpoint, size_t, Bytes& reply) override {
        auto& queue = replies[endpoint];
        if (queue.empty()) {
            return false;
        }
        reply = queue.front();
        queue.pop_front();
        return true;
    }
    void onReset() override { replies.clear(); }

    bool echo = true;
    std::vector<Bytes> written;
    std::map<uint8_t, std::deque<Bytes>> replies;
};

// Starts every test on an empty bus and leaves it empty.
class UsbBusTest : public ::testing::Test {
  protected:
    void SetUp() override { bus().unplugAll(); }
    void TearDown() override { bus().unplugAll(); }

    static usbemu::EmulatedBus& bus() { return usbemu::EmulatedBus::instance(); }

    usbemu::DeviceId plugModule(uint16_t vendorId, uint16_t productId, bool interruptIn = false,
                                uint8_t busNumber = 1) {
        auto model = std::make_shared<EchoModel>();
        const usbemu::DeviceId id =
            bus().plug(usbemu::vendorDevice(vendorId, productId, interruptIn), model, busNumber);
        models[id] = model;
        return id;
    }

    // The path text of a device's interface, as enumeration names it.
    static std::string pathOf(usbemu::DeviceId id, unsigned interfaceNumber = 0) {
        char text[32];
        snprintf(text, sizeof(text), "%04x:%04x:%02x", bus().busNumber(id), bus().address(id),
                 interfaceNumber);
        return text;
    }

    static USB_WBF_LIBUSB_DEVICE* connect(const std::string& path, DEVIO_RET expected = 0) {
        void* handle = nullptr;
        EXPECT_EQ(USBWBF_Connect_Ex(path.c_str(), nullptr, &handle), expected) << path;
        return static_cast<USB_WBF_LIBUSB_DEVICE*>(handle);
    }

    std::map<usbemu::DeviceId, std::shared_ptr<EchoModel>> models;
};

// One module on the bus and one connection to it, closed at the end unless a test did.
class UsbConnectionTest : public UsbBusTest {
  protected:
    void open(bool interruptIn = false) {
        id = plugModule(0x2F0A, 0x8025, interruptIn);
        device = connect(pathOf(id));
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        if (device != nullptr) {
            EXPECT_EQ(USBWBF_DisConnect_Ex(device, nullptr), 0u);
        }
        UsbBusTest::TearDown();
    }

    usbemu::DeviceId id = 0;
    USB_WBF_LIBUSB_DEVICE* device = nullptr;
};

inline _deviceContext controlBlock(int32_t direction, uint64_t timeoutMs = 0) {
    _deviceContext control{};
    control.direction = direction;
    control.timeoutEnabled = timeoutMs != 0 ? 1 : 0;
    control.timeout = timeoutMs;
    return control;
}

// Waits (bounded) until `condition` holds; the bound only keeps a broken build from hanging.
inline bool eventually(const std::function<bool()>& condition) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace usbtest

#endif
