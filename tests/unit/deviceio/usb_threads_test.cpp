#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "COSAPI/DeviceIo/USBWBF.h"
#include "COSAPI/DeviceIo/USBWBF_Device.h"
#include "tests/unit/deviceio/UsbTestSupport.h"

namespace {

using namespace devio;
using usbtest::Bytes;
using usbtest::controlBlock;

// Always has an answer, so no read waits on another thread's write.
class ResponderModel : public usbemu::DeviceModel {
  public:
    void onOut(uint8_t, const Bytes&) override {}
    bool onIn(uint8_t endpoint, size_t, Bytes& reply) override {
        reply = endpoint == 0x83 ? Bytes{0x01} : Bytes{0xA0, 0xA1, 0xA2, 0xA3};
        return true;
    }
    void onReset() override {}
};

// Long enough for the idle monitor to take both mutexes a time or two meanwhile.
constexpr auto kBusyTime = std::chrono::milliseconds(450);

class UsbThreads : public usbtest::UsbBusTest {};

// A writer-then-reader, a combined exchanger and an interrupt poller share one connection
// while the idle monitor runs and reads fail now and then: nothing deadlocks (the sanitizer
// run checks the lock order) and every command ends with a result a caller can handle.
TEST_F(UsbThreads, ConcurrentDirectionsKeepTheLockOrder) {
    const auto id =
        bus().plug(usbemu::vendorDevice(0x2F0A, 0x8025, true), std::make_shared<ResponderModel>());
    void* handle = connect(pathOf(id));
    ASSERT_NE(handle, nullptr);

    _deviceContext start = controlBlock(devdir::WRITE);
    start.operation = kOperationStartIdleMonitor;
    uint64_t idle = 1000;
    start.operationArgument = &idle;
    ASSERT_EQ(USBWBF_SendCmd_Ex(handle, &start, nullptr, 0, nullptr, nullptr), OK);
    bus().failTransfers(id, 0x81, usbemu::TransferFault::Failed, 3);

    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::atomic<int> succeeded{0};
    std::atomic<int> attempted{0};
    const auto check = [&](DEVIO_RET ret) {
        ++attempted;
        if (ret == OK) {
            ++succeeded;
        } else if (ret != COMMUNICATE_FAIL) {
            ++unexpected;
        }
    };
    const unsigned char command[] = {0x01, 0x02};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        while (!stop) {
            const _deviceContext write = controlBlock(devdir::WRITE, 50);
            check(USBWBF_SendCmd_Ex(handle, &write, command, sizeof(command), nullptr, nullptr));
            const _deviceContext read = controlBlock(devdir::BULK_READ, 50);
            unsigned char reply[8];
            size_t length = sizeof(reply);
            check(USBWBF_SendCmd_Ex(handle, &read, nullptr, 0, reply, &length));
        }
    });
    threads.emplace_back([&] {
        while (!stop) {
            unsigned char reply[8];
            size_t length = sizeof(reply);
            check(USBWBF_SendCmd_Ex(handle, nullptr, command, sizeof(command), reply, &length));
        }
    });
    threads.emplace_back([&] {
        while (!stop) {
            const _deviceContext poll = controlBlock(devdir::INTERRUPT_READ, 50);
            unsigned char reply[8];
            size_t length = sizeof(reply);
            check(USBWBF_SendCmd_Ex(handle, &poll, nullptr, 0, reply, &length));
        }
    });
    std::this_thread::sleep_for(kBusyTime);
    stop = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(unexpected, 0);
    EXPECT_GE(succeeded, attempted - 3);
    EXPECT_EQ(USBWBF_DisConnect_Ex(handle, nullptr), OK);
    EXPECT_EQ(bus().stats(id).openHandles, 0u);
}

}  // namespace
