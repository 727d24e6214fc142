#ifndef EMULATOR_USB_LIBUSBOBJECTS_H
#define EMULATOR_USB_LIBUSBOBJECTS_H

#include <libusb.h>

#include <atomic>
#include <memory>

#include "emulator/usb/EmulatedDevice.h"

// The objects that libusb.h leaves opaque, as the emulated bus makes them.

struct libusb_context {};

// A device as one device list saw it: the attachment stays fixed, so a device that left
// (or came back elsewhere) keeps answering for where it was.
struct libusb_device {
    std::shared_ptr<usbemu::EmulatedDevice> device;
    usbemu::Attachment attachment;
    std::atomic<int> references{1};
};

struct libusb_device_handle {
    libusb_device* device;
};

namespace usbemu {

libusb_device* referenceDevice(libusb_device* device);
void unreferenceDevice(libusb_device* device);

}  // namespace usbemu

#endif
