/*
 * Claims and releases USB interfaces and moves data over their endpoints with libusb's synchronous
 * calls. Writes loop until the whole buffer is out, while a read makes a single transfer; bulk and
 * interrupt reads share one routine. Before each transfer the timeout is cut to the time left
 * until the caller's deadline. The transfers need an open handle in the device object and answer
 * COMMUNICATE_FAIL without one.
 */
#include <climits>
#include <cstring>

#include "COSAPI/DeviceIo/ExchangeDeadline.h"
#include "COSAPI/DeviceIo/USBWBF_Device.h"
#include "COSAPI/DeviceIo/USBWBF_Inner.h"

using namespace devio;

namespace {

// libusb takes lengths as int, and a plain cast of a larger size could turn negative. A longer
// write is finished by further transfers; a longer read is just capped.
int clampLength(size_t length) {
    return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

// One call may make several transfers (a write made again, a write and its read): each
// ends by the caller's deadline. False when no time is left for it.
bool boundByDeadline(unsigned int& timeout) {
    // ExchangeDeadline works on 64 bits, so the value is widened here and narrowed again, with a
    // cap, below.
    uint64_t bounded = timeout;
    if (!ExchangeDeadline::bound(bounded)) {
        return false;
    }
    timeout = bounded > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(bounded);
    return true;
}

// Makes one transfer, so a short answer is returned as it came and is not topped up to the
// capacity.
DEVIO_RET readFrom(USB_WBF_LIBUSB_DEVICE* device, uint8_t endpoint, bool interrupt,
                   unsigned char* in, size_t* inLength, unsigned int timeout) {
    if (device == nullptr || in == nullptr || inLength == nullptr) {
        return ARGUMENTBAD;
    }
    // A handle that could not be opened again means the device is gone.
    if (device->m_handle == nullptr) {
        return COMMUNICATE_FAIL;
    }
    if (!boundByDeadline(timeout)) {
        return TIMEOUT;
    }
    int received = 0;
    const int ret = interrupt
                        ? libusb_interrupt_transfer(device->m_handle, endpoint, in,
                                                    clampLength(*inLength), &received, timeout)
                        : libusb_bulk_transfer(device->m_handle, endpoint, in,
                                               clampLength(*inLength), &received, timeout);
    // On an error `*inLength` still holds the capacity, so it must not be read as a received size.
    if (ret != LIBUSB_SUCCESS) {
        return USBWBF_Inner_Ret_Libusb2DeviceIo(ret);
    }
    *inLength = static_cast<size_t>(received);
    return OK;
}

}  // namespace

DEVIO_RET USBWBF_Inner_claim_interface(libusb_device_handle* handle, uint8_t interfaceNumber,
                                       uint8_t* detachedInterface) {
    if (detachedInterface == nullptr) {
        return ARGUMENTBAD;
    }
    *detachedInterface = kNoDetachedInterface;
    int ret = libusb_claim_interface(handle, interfaceNumber);
    // Busy usually means that a kernel driver holds the interface, so that driver is unbound and
    // the claim is made once more.
    if (ret == LIBUSB_ERROR_BUSY) {
        // Only a successful detach is recorded, since only then is there a driver to put back. The
        // second claim is made either way, and its result is the one returned.
        if (libusb_detach_kernel_driver(handle, interfaceNumber) == LIBUSB_SUCCESS) {
            *detachedInterface = interfaceNumber;
        }
        ret = libusb_claim_interface(handle, interfaceNumber);
    }
    return USBWBF_Inner_Ret_Libusb2DeviceIo(ret);
}

DEVIO_RET USBWBF_Inner_release_interface(libusb_device_handle* handle, uint8_t interfaceNumber,
                                         uint8_t* detachedInterface) {
    if (detachedInterface == nullptr) {
        return ARGUMENTBAD;
    }
    // The release has to come first: a kernel driver cannot attach to an interface that is still
    // claimed.
    const int ret = libusb_release_interface(handle, interfaceNumber);
    // Returning here leaves `*detachedInterface` set, so a later release can still put the driver
    // back.
    if (ret != LIBUSB_SUCCESS) {
        return USBWBF_Inner_Ret_Libusb2DeviceIo(ret);
    }
    if (*detachedInterface == kNoDetachedInterface) {
        return OK;
    }
    // The record is cleared whatever the result, so the driver is attached at most once per
    // detach.
    const int attached = libusb_attach_kernel_driver(handle, *detachedInterface);
    *detachedInterface = kNoDetachedInterface;
    return USBWBF_Inner_Ret_Libusb2DeviceIo(attached);
}

// Repeats the transfer for whatever is left: if 64 of 100 bytes go out first, the next transfer
// starts at out + 64 with length 36. With length 0 the single empty transfer sends nothing, which
// passes the no-progress check because nothing was outstanding.
DEVIO_RET USBWBF_Inner_sendcmd_out(USB_WBF_LIBUSB_DEVICE* device, const unsigned char* out,
                                   size_t outLength, unsigned int timeout) {
    if (device == nullptr || out == nullptr) {
        return ARGUMENTBAD;
    }
    if (device->m_handle == nullptr) {
        return COMMUNICATE_FAIL;
    }
    size_t written = 0;
    // A length of 0 still makes one (empty) transfer.
    do {
        if (!boundByDeadline(timeout)) {
            return TIMEOUT;
        }
        int sent = 0;
        // libusb does not write through its buffer on OUT transfers.
        auto* data = const_cast<unsigned char*>(out + written);
        const int ret = libusb_bulk_transfer(device->m_handle, device->m_bulkOut, data,
                                             clampLength(outLength - written), &sent, timeout);
        // How much had already gone out is not reported, so after an error the caller cannot
        // resume the write in the middle.
        if (ret != LIBUSB_SUCCESS) {
            return USBWBF_Inner_Ret_Libusb2DeviceIo(ret);
        }
        // A transfer that moves nothing would otherwise loop for ever.
        if (sent <= 0 && written < outLength) {
            return COMMUNICATE_FAIL;
        }
        written += static_cast<size_t>(sent);
    } while (written < outLength);
    return OK;
}

DEVIO_RET USBWBF_Inner_sendcmd_in(USB_WBF_LIBUSB_DEVICE* device, unsigned char* in,
                                  size_t* inLength, unsigned int timeout) {
    // The endpoint is read before readFrom can check the device, hence the test here. The 0 for a
    // null device never reaches libusb, as readFrom returns ARGUMENTBAD first.
    return readFrom(device, device != nullptr ? device->m_bulkIn : 0, false, in, inLength, timeout);
}

DEVIO_RET USBWBF_Inner_sendcmd_interrupt_in(USB_WBF_LIBUSB_DEVICE* device, unsigned char* in,
                                            size_t* inLength, unsigned int timeout) {
    // A device whose interrupt endpoint is not the expected one gives an empty, successful read
    // without a transfer. A null device or length falls through, so that readFrom rejects it.
    if (device != nullptr && device->m_interruptIn != kInterruptEndpoint && inLength != nullptr) {
        *inLength = 0;
        return OK;
    }
    return readFrom(device, kInterruptEndpoint, true, in, inLength, timeout);
}
