// The open-handle calls of libusb over the emulated bus.
#include <new>

#include "emulator/usb/LibusbObjects.h"

using namespace usbemu;

namespace {

EmulatedDevice& deviceOf(libusb_device_handle* handle) {
    return *handle->device->device;
}

// The generation the device was listed under, not its current one. EmulatedDevice compares the
// two, which is how a handle opened before a replug goes dead.
uint64_t generationOf(libusb_device_handle* handle) {
    return handle->device->attachment.generation;
}

}  // namespace

int LIBUSB_CALL libusb_open(libusb_device* dev, libusb_device_handle** dev_handle) {
    // The device counts the open before a handle exists, so a failed allocation below has to take
    // it back.
    const int ret = dev->device->open(dev->attachment.generation);
    if (ret != LIBUSB_SUCCESS) {
        return ret;
    }
    *dev_handle = new (std::nothrow) libusb_device_handle{referenceDevice(dev)};
    if (*dev_handle == nullptr) {
        // No handle was made, and a null owner matches no claim, so this only balances the open
        // count. The reference taken for the handle is dropped next.
        dev->device->close(dev->attachment.generation, nullptr);
        unreferenceDevice(dev);
        return LIBUSB_ERROR_NO_MEM;
    }
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_close(libusb_device_handle* dev_handle) {
    if (dev_handle == nullptr) {
        return;
    }
    // The order matters: the claims are found by the handle's address and the generation is read
    // through its device, so both must still exist here.
    deviceOf(dev_handle).close(generationOf(dev_handle), dev_handle);
    unreferenceDevice(dev_handle->device);
    delete dev_handle;
}

int LIBUSB_CALL libusb_reset_device(libusb_device_handle* dev_handle) {
    return deviceOf(dev_handle).reset(generationOf(dev_handle));
}

int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* dev_handle, int interface_number) {
    // The handle's address is the owner of the claim, so two handles on one device compete for an
    // interface.
    return deviceOf(dev_handle).claim(generationOf(dev_handle), dev_handle, interface_number);
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* dev_handle, int interface_number) {
    return deviceOf(dev_handle).release(generationOf(dev_handle), dev_handle, interface_number);
}

int LIBUSB_CALL libusb_detach_kernel_driver(libusb_device_handle* dev_handle,
                                            int interface_number) {
    return deviceOf(dev_handle).detachKernelDriver(generationOf(dev_handle), interface_number);
}

int LIBUSB_CALL libusb_attach_kernel_driver(libusb_device_handle* dev_handle,
                                            int interface_number) {
    return deviceOf(dev_handle).attachKernelDriver(generationOf(dev_handle), interface_number);
}

int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* dev_handle, unsigned char endpoint,
                                     unsigned char* data, int length, int* actual_length,
                                     unsigned int timeout) {
    // The type goes along so that an endpoint described as interrupt is refused here;
    // libusb_interrupt_transfer() takes the same path with the other type.
    return deviceOf(dev_handle)
        .transfer(generationOf(dev_handle), dev_handle, endpoint, EndpointType::Bulk, data, length,
                  actual_length, timeout);
}

int LIBUSB_CALL libusb_interrupt_transfer(libusb_device_handle* dev_handle, unsigned char endpoint,
                                          unsigned char* data, int length, int* actual_length,
                                          unsigned int timeout) {
    return deviceOf(dev_handle)
        .transfer(generationOf(dev_handle), dev_handle, endpoint, EndpointType::Interrupt, data,
                  length, actual_length, timeout);
}
