#include <gtest/gtest.h>

#include <dirent.h>

#include "COSAPI/DeviceIo/USBWBF.h"
#include "COSAPI/DeviceIo/USBWBF_Device.h"
#include "tests/unit/deviceio/UsbTestSupport.h"

namespace {

using namespace devio;
using usbtest::controlBlock;

size_t threadCount() {
    size_t count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (tasks != nullptr && readdir(tasks) != nullptr) {
        ++count;
    }
    if (tasks != nullptr) {
        closedir(tasks);
    }
    return count;
}

class UsbIdle : public usbtest::UsbConnectionTest {
  protected:
    void SetUp() override {
        UsbConnectionTest::SetUp();
        open();
    }

    DEVIO_RET startMonitor(uint64_t* idleMs) {
        _deviceContext control = controlBlock(devdir::WRITE);
        control.operation = kOperationStartIdleMonitor;
        control.operationArgument = idleMs;
        return USBWBF_SendCmd_Ex(device, &control, nullptr, 0, nullptr, nullptr);
    }
    DEVIO_RET exchange() {
        const unsigned char command[] = {0x10, 0x20};
        unsigned char reply[8];
        size_t length = sizeof(reply);
        return USBWBF_SendCmd_Ex(device, nullptr, command, sizeof(command), reply, &length);
    }
};

TEST_F(UsbIdle, IdleDeviceIsClosedAndReopenedWithAReset) {
    // Short against the monitor's period, long against one command on a loaded machine.
    uint64_t idle = 100;
    EXPECT_EQ(startMonitor(&idle), OK);
    EXPECT_EQ(bus().stats(id).transfers.size(), 0u);  // the start sends nothing
    // The monitor forgets the handle after closing it, so once it is forgotten the
    // bus must have seen the close.
    ASSERT_TRUE(usbtest::eventually([&] { return device->m_handle == nullptr; }));
    EXPECT_EQ(bus().stats(id).openHandles, 0u);
    EXPECT_EQ(bus().stats(id).resets, 0u);

    EXPECT_EQ(exchange(), OK);
    const usbemu::DeviceStats stats = bus().stats(id);
    EXPECT_EQ(stats.opens, 2u);
    EXPECT_EQ(stats.resets, 1u);
    EXPECT_EQ(stats.claims, 2u);
}

TEST_F(UsbIdle, DefaultIdleTimeAndASecondStartChangesNothing) {
    EXPECT_EQ(startMonitor(nullptr), OK);
    EXPECT_EQ(device->m_idleTimeout, 300u);
    uint64_t idle = 20;
    EXPECT_EQ(startMonitor(&idle), OK);
    EXPECT_EQ(device->m_idleTimeout, 300u);
}

TEST_F(UsbIdle, UnpluggedWhileClosedCannotBeReopened) {
    uint64_t idle = 20;
    EXPECT_EQ(startMonitor(&idle), OK);
    ASSERT_TRUE(usbtest::eventually([&] { return bus().stats(id).openHandles == 0; }));
    bus().replug(id);
    EXPECT_EQ(exchange(), COMMUNICATE_FAIL);
}

TEST_F(UsbIdle, DisconnectEndsTheMonitor) {
    uint64_t idle = 5000;
    EXPECT_EQ(startMonitor(&idle), OK);
    const size_t running = threadCount();
    EXPECT_EQ(USBWBF_DisConnect_Ex(device, nullptr), OK);
    device = nullptr;
    // The thread ends (the kernel may list it a moment after the join); a monitor left
    // running would touch the freed connection, which the sanitizer runs catch.
    EXPECT_TRUE(usbtest::eventually([&] { return threadCount() == running - 1; }));
}

}  // namespace
