/*
 * Checks an emulated USB bus through ordinary libusb calls, covering descriptors, transfers,
 * injected faults, interface claims, resets and replugging. A test plugs a model into bus(),
 * fetches its device with only(), opens it, and compares libusb's return codes with the state and
 * counters that bus() reports under the plug id. The fixture owns the context, the current device
 * list and the registered handles. Device pointers come from that list, so they have to be used
 * before the next call of only() replaces it.
 */
#include <gtest/gtest.h>

#include <libusb.h>

#include <thread>

#include "tests/unit/deviceio/UsbTestSupport.h"

namespace {

using usbemu::TransferFault;
using usbtest::Bytes;

// Opens the only device on the bus through the libusb calls the emulator serves.
class EmulatedBusTest : public usbtest::UsbBusTest {
  protected:
    // The libusb context is created after the base fixture is set up and released before the base
    // is torn down, so TearDown has to keep the reverse order.
    void SetUp() override {
        UsbBusTest::SetUp();
        ASSERT_EQ(libusb_init(&context), 0);
    }
    void TearDown() override {
        // Handles go first and the context last, because libusb expects both devices and handles
        // to be given up before libusb_exit.
        for (libusb_device_handle* handle : handles) {
            libusb_close(handle);
        }
        if (list != nullptr) {
            libusb_free_device_list(list, 1);
        }
        libusb_exit(context);
        UsbBusTest::TearDown();
    }

    // Replaces the fixture's list, dropping its references on the earlier devices, and returns the
    // first entry of the new one. The count is an EXPECT because ASSERT cannot be used in a
    // function that returns a value; a libusb list ends in a null entry, so an empty bus yields
    // null here.
    libusb_device* only() {
        if (list != nullptr) {
            libusb_free_device_list(list, 1);
        }
        EXPECT_EQ(libusb_get_device_list(context, &list), 1);
        return list[0];
    }
    libusb_device_handle* openClaimed(libusb_device* device) {
        libusb_device_handle* handle = nullptr;
        EXPECT_EQ(libusb_open(device, &handle), 0);
        EXPECT_EQ(libusb_claim_interface(handle, 0), 0);
        // Registering the handle leaves closing it to TearDown; a test must not close it as well.
        handles.push_back(handle);
        return handle;
    }
    // Cuts the reply to the bytes received even when the transfer fails, so a test can check
    // partial data. A timeout of 0 means to libusb that the read waits without a limit.
    int bulkIn(libusb_device_handle* handle, Bytes& reply, unsigned timeout, int capacity = 16) {
        reply.assign(static_cast<size_t>(capacity), 0);
        int received = 0;
        const int ret =
            libusb_bulk_transfer(handle, 0x81, reply.data(), capacity, &received, timeout);
        reply.resize(static_cast<size_t>(received));
        return ret;
    }

    libusb_context* context = nullptr;
    libusb_device** list = nullptr;
    std::vector<libusb_device_handle*> handles;
};

TEST_F(EmulatedBusTest, DescriptorsDescribeTheModule) {
    const auto id = plugModule(0x2F0A, 0x8025, true, 3);
    libusb_device* device = only();
    EXPECT_EQ(libusb_get_bus_number(device), 3);
    EXPECT_EQ(libusb_get_device_address(device), bus().address(id));
    libusb_device_descriptor descriptor{};
    ASSERT_EQ(libusb_get_device_descriptor(device, &descriptor), 0);
    EXPECT_EQ(descriptor.idVendor, 0x2F0A);
    EXPECT_EQ(descriptor.idProduct, 0x8025);
    EXPECT_EQ(descriptor.bNumConfigurations, 1);

    libusb_config_descriptor* config = nullptr;
    ASSERT_EQ(libusb_get_config_descriptor(device, 0, &config), 0);
    ASSERT_EQ(config->bNumInterfaces, 1);
    ASSERT_EQ(config->interface[0].num_altsetting, 1);
    const libusb_interface_descriptor& setting = config->interface[0].altsetting[0];
    EXPECT_EQ(setting.bInterfaceClass, LIBUSB_CLASS_VENDOR_SPEC);
    ASSERT_EQ(setting.bNumEndpoints, 3);
    // Bit 7 of an endpoint address marks the direction: 0x81 is endpoint 1 towards the host, 0x01
    // is endpoint 1 towards the device.
    EXPECT_EQ(setting.endpoint[0].bEndpointAddress, 0x81);
    EXPECT_EQ(setting.endpoint[0].bmAttributes, LIBUSB_TRANSFER_TYPE_BULK);
    EXPECT_EQ(setting.endpoint[1].bEndpointAddress, 0x01);
    EXPECT_EQ(setting.endpoint[2].bEndpointAddress, 0x83);
    EXPECT_EQ(setting.endpoint[2].bmAttributes, LIBUSB_TRANSFER_TYPE_INTERRUPT);
    libusb_free_config_descriptor(config);
    // Index 1 lies past the single configuration, since indexes start at 0.
    EXPECT_EQ(libusb_get_config_descriptor(device, 1, &config), LIBUSB_ERROR_NOT_FOUND);
}

TEST_F(EmulatedBusTest, TransfersReachTheModel) {
    const auto id = plugModule(0x2F0A, 0x8025);
    libusb_device_handle* handle = openClaimed(only());
    unsigned char data[] = {1, 2, 3};
    int sent = 0;
    EXPECT_EQ(libusb_bulk_transfer(handle, 0x01, data, 3, &sent, 20), 0);
    EXPECT_EQ(sent, 3);
    Bytes reply;
    // The model answers with the three bytes just sent, so a buffer of two overflows and keeps {1,
    // 2}. The third byte is dropped, which is why the next read times out instead of returning it.
    EXPECT_EQ(bulkIn(handle, reply, 20, 2), LIBUSB_ERROR_OVERFLOW);
    EXPECT_EQ(reply, (Bytes{1, 2}));
    EXPECT_EQ(bulkIn(handle, reply, 20), LIBUSB_ERROR_TIMEOUT);
    // Wrong kind of transfer, unknown endpoint.
    EXPECT_EQ(libusb_interrupt_transfer(handle, 0x81, data, 3, &sent, 20), LIBUSB_ERROR_IO);
    EXPECT_EQ(libusb_bulk_transfer(handle, 0x02, data, 3, &sent, 20), LIBUSB_ERROR_IO);
    // Just the two bulkIn calls are counted: the interrupt transfer refused on 0x81 adds nothing.
    EXPECT_EQ(bus().stats(id).transfers[0x81], 2u);
}

TEST_F(EmulatedBusTest, InjectedFaults) {
    const auto id = plugModule(0x2F0A, 0x8025);
    libusb_device_handle* handle = openClaimed(only());
    // Faults queue up per endpoint and are used in order, one for each transfer. The four entries
    // (stall, failure, two timeouts) meet the first four reads, and the fifth gets the queued
    // answer {7}.
    bus().failTransfers(id, 0x81, TransferFault::Stall);
    bus().failTransfers(id, 0x81, TransferFault::Failed);
    bus().failTransfers(id, 0x81, TransferFault::Timeout, 2);
    bus().update(id, [](usbemu::DeviceModel& model) {
        // The cast relies on the plugged model being an EchoModel; update() hands out the base
        // type.
        static_cast<usbtest::EchoModel&>(model).replies[0x81].push_back({7});
    });
    Bytes reply;
    EXPECT_EQ(bulkIn(handle, reply, 20), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(bulkIn(handle, reply, 20), LIBUSB_ERROR_IO);
    EXPECT_EQ(bulkIn(handle, reply, 20), LIBUSB_ERROR_TIMEOUT);
    EXPECT_EQ(bulkIn(handle, reply, 0), LIBUSB_ERROR_TIMEOUT);  // at once without a limit
    EXPECT_EQ(bulkIn(handle, reply, 20), 0);                    // the answer was kept
    EXPECT_EQ(reply, Bytes{7});

    bus().failOpen(id, LIBUSB_ERROR_ACCESS);
    libusb_device_handle* refused = nullptr;
    // Uses list[0] from the earlier only() call, so no new enumeration runs while the faults are
    // set.
    EXPECT_EQ(libusb_open(list[0], &refused), LIBUSB_ERROR_ACCESS);
    bus().failOpen(id, 0);
    bus().failDescriptor(id, usbemu::DescriptorFault::Device);
    libusb_device_descriptor descriptor{};
    EXPECT_EQ(libusb_get_device_descriptor(list[0], &descriptor), LIBUSB_ERROR_IO);
}

TEST_F(EmulatedBusTest, ResetEndsAWaitingReadAndResetsTheModel) {
    const auto id = plugModule(0x2F0A, 0x8025);
    libusb_device_handle* handle = openClaimed(only());
    int result = 0;
    std::thread reader([&] {
        Bytes reply;
        result = bulkIn(handle, reply, 0);
    });
    // The read is counted while it still waits, so a count of 1 shows that the reader has reached
    // the bus. Without this wait the reset could come before the read, which has no timeout to end
    // it.
    ASSERT_TRUE(usbtest::eventually([&] { return bus().stats(id).transfers[0x81] == 1; }));
    bus().update(id, [](usbemu::DeviceModel& model) {
        static_cast<usbtest::EchoModel&>(model).echo = false;
    });
    bus().reset(id);
    reader.join();
    // Reading result needs no lock, because the reader thread has been joined.
    EXPECT_EQ(result, LIBUSB_ERROR_IO);
    EXPECT_EQ(bus().stats(id).resets, 1u);
    // A reset through libusb is counted together with the one made on the bus directly, giving 2.
    EXPECT_EQ(libusb_reset_device(handle), 0);
    EXPECT_EQ(bus().stats(id).resets, 2u);
}

TEST_F(EmulatedBusTest, ClaimsAndKernelDrivers) {
    usbemu::DeviceDescription description = usbemu::vendorDevice(0x2F0A, 0x8025);
    description.interfaces[0].kernelDriver = true;
    const auto id = bus().plug(description, std::make_shared<usbtest::EchoModel>());
    libusb_device* device = only();
    libusb_device_handle* first = nullptr;
    libusb_device_handle* second = nullptr;
    ASSERT_EQ(libusb_open(device, &first), 0);
    ASSERT_EQ(libusb_open(device, &second), 0);
    // These handles bypass openClaimed(), since claiming is what is tested, so they are registered
    // here for TearDown.
    handles = {first, second};

    // The bound kernel driver blocks the claim until it is detached. After that the claim belongs
    // to one handle: repeating it there succeeds, while the second handle can neither claim,
    // transfer nor release.
    EXPECT_EQ(libusb_claim_interface(first, 0), LIBUSB_ERROR_BUSY);
    EXPECT_EQ(libusb_detach_kernel_driver(first, 0), 0);
    EXPECT_EQ(libusb_detach_kernel_driver(first, 0), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_EQ(libusb_claim_interface(first, 0), 0);
    EXPECT_EQ(libusb_claim_interface(first, 0), 0);
    EXPECT_EQ(libusb_claim_interface(second, 0), LIBUSB_ERROR_BUSY);
    EXPECT_EQ(libusb_claim_interface(first, 1), LIBUSB_ERROR_NOT_FOUND);
    unsigned char data[] = {1};
    int sent = 0;
    EXPECT_EQ(libusb_bulk_transfer(second, 0x01, data, 1, &sent, 20), LIBUSB_ERROR_BUSY);
    // The driver cannot come back while the interface is claimed; it is accepted after the release
    // below.
    EXPECT_EQ(libusb_attach_kernel_driver(first, 0), LIBUSB_ERROR_BUSY);
    EXPECT_EQ(libusb_release_interface(second, 0), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_EQ(libusb_release_interface(first, 0), 0);
    EXPECT_EQ(libusb_attach_kernel_driver(first, 0), 0);
    EXPECT_TRUE(bus().kernelDriverBound(id, 0));
    EXPECT_EQ(bus().stats(id).openHandles, 2u);
}

TEST_F(EmulatedBusTest, ReplugComesBackElsewhere) {
    const auto id = plugModule(0x2F0A, 0x8025);
    libusb_device* before = only();
    const uint8_t address = libusb_get_device_address(before);
    // Opened before the replug on purpose, so that both an old handle and an old device pointer
    // can be tried afterwards.
    libusb_device_handle* handle = openClaimed(before);

    bus().replug(id);
    EXPECT_NE(bus().address(id), address);
    unsigned char data[] = {1};
    int sent = 0;
    EXPECT_EQ(libusb_bulk_transfer(handle, 0x01, data, 1, &sent, 20), LIBUSB_ERROR_NO_DEVICE);
    libusb_device_handle* stale = nullptr;
    EXPECT_EQ(libusb_open(before, &stale), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(libusb_get_device_address(before), address);  // as the old list saw it

    // This call of only() frees the list that before came from, so before is not used from here
    // on.
    libusb_device_handle* fresh = openClaimed(only());
    EXPECT_EQ(libusb_get_device_address(list[0]), bus().address(id));
    EXPECT_EQ(libusb_bulk_transfer(fresh, 0x01, data, 1, &sent, 20), 0);

    bus().unplug(id);
    // A separate variable keeps list intact for TearDown. An empty list is still allocated and has
    // to be freed.
    libusb_device** none = nullptr;
    EXPECT_EQ(libusb_get_device_list(context, &none), 0);
    libusb_free_device_list(none, 1);
}

}  // namespace
