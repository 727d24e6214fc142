#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>

#include "COSAPI/DeviceIo/USBWBF.h"
#include "COSAPI/DeviceIo/USBWBF_Device.h"
#include "COSAPI/DeviceIo/USBWBF_Inner.h"

using namespace devio;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr uint64_t kDefaultIdleTimeout = 300;
constexpr auto kReopenPause = std::chrono::milliseconds(32);

unsigned int timeoutOf(const _deviceContext* control) {
    if (control == nullptr || control->timeoutEnabled == 0) {
        return 0;
    }
    // 0 means no limit to libusb, so a long timeout must not wrap into it.
    return control->timeout > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(control->timeout);
}

// Opens a handle the idle monitor closed. An open handle needs no lock here, so a write is
// not held up by a read that waits without limit on the input mutex.
void reopenIfClosed(USB_WBF_LIBUSB_DEVICE* device) {
    if (device->m_handle != nullptr) {
        return;
    }
    Guard out(*device->m_outMutex);
    Guard in(*device->m_inMutex);
    device->reopen();
}

// After a communication failure: close, pause, open again with a reset. Both path mutexes
// are held throughout, so no transfer of another thread uses the handle meanwhile.
void cycleHandle(USB_WBF_LIBUSB_DEVICE* device) {
    Guard out(*device->m_outMutex);
    Guard in(*device->m_inMutex);
    if (device->m_handle != nullptr) {
        device->closeHandle();
    }
    device->touch();
    std::this_thread::sleep_for(kReopenPause);
    device->reopen();
}

// One write, and on a communication failure or a timeout a re-claim and one more write.
DEVIO_RET writeWithReclaim(USB_WBF_LIBUSB_DEVICE* device, const unsigned char* out,
                           size_t outLength, unsigned int timeout) {
    const DEVIO_RET ret = USBWBF_Inner_sendcmd_out(device, out, outLength, timeout);
    if (ret != COMMUNICATE_FAIL && ret != TIMEOUT) {
        return ret;
    }
    if (device->m_handle != nullptr) {
        device->claim();
    }
    return USBWBF_Inner_sendcmd_out(device, out, outLength, timeout);
}

DEVIO_RET writeOnly(USB_WBF_LIBUSB_DEVICE* device, const unsigned char* out, size_t outLength,
                    unsigned int timeout) {
    Guard guard(*device->m_outMutex);
    if (out == nullptr) {
        return ARGUMENTBAD;
    }
    const DEVIO_RET ret = writeWithReclaim(device, out, outLength, timeout);
    if (ret != COMMUNICATE_FAIL) {
        return ret;
    }
    cycleHandle(device);
    return writeWithReclaim(device, out, outLength, timeout);
}

// Hands the reply in the receive buffer to the caller, or its length when it does not fit.
DEVIO_RET deliver(USB_WBF_LIBUSB_DEVICE* device, unsigned char* in, size_t* inLength) {
    if (*inLength < device->m_recvLength) {
        *inLength = device->m_recvLength;
        return BUFFER_TOO_SMALL;
    }
    if (device->m_recvLength > 0) {
        memcpy(in, device->m_recvBuffer.get(), device->m_recvLength);
    }
    *inLength = device->m_recvLength;
    return OK;
}

DEVIO_RET receive(USB_WBF_LIBUSB_DEVICE* device, bool interrupt, unsigned int timeout) {
    device->m_recvLength = kUsbRecvBufferSize;
    unsigned char* buffer = device->m_recvBuffer.get();
    return interrupt
               ? USBWBF_Inner_sendcmd_interrupt_in(device, buffer, &device->m_recvLength, timeout)
               : USBWBF_Inner_sendcmd_in(device, buffer, &device->m_recvLength, timeout);
}

DEVIO_RET readOnly(USB_WBF_LIBUSB_DEVICE* device, bool interrupt, unsigned char* in,
                   size_t* inLength, unsigned int timeout) {
    DEVIO_RET ret = OK;
    {
        Guard guard(*device->m_inMutex);
        if (inLength == nullptr || (in == nullptr && *inLength > 0)) {
            return ARGUMENTBAD;
        }
        ret = receive(device, interrupt, timeout);
        if (ret == OK) {
            return deliver(device, in, inLength);
        }
    }
    // The input mutex is let go first: the cycle takes output before input.
    if (ret == COMMUNICATE_FAIL) {
        cycleHandle(device);
    }
    return ret;
}

DEVIO_RET writeThenRead(USB_WBF_LIBUSB_DEVICE* device, const unsigned char* out, size_t outLength,
                        unsigned char* in, size_t* inLength, unsigned int timeout) {
    Guard outGuard(*device->m_outMutex);
    Guard inGuard(*device->m_inMutex);
    if (inLength == nullptr || in == nullptr || out == nullptr) {
        return ARGUMENTBAD;
    }
    const DEVIO_RET ret = writeWithReclaim(device, out, outLength, timeout);
    if (ret != OK) {
        return ret;
    }
    const DEVIO_RET received = receive(device, false, timeout);
    return received == OK ? deliver(device, in, inLength) : received;
}

DEVIO_RET startIdleMonitor(USB_WBF_LIBUSB_DEVICE* device, const _deviceContext* control) {
    Guard out(*device->m_outMutex);
    Guard in(*device->m_inMutex);
    const auto* idle = static_cast<const uint64_t*>(control->operationArgument);
    return device->startMonitor(idle != nullptr ? *idle : kDefaultIdleTimeout);
}

}  // namespace

DEVIO_RET USBWBF_Inner_SendCmd_Ex(USB_WBF_LIBUSB_DEVICE* device, const _deviceContext* control,
                                  const unsigned char* out, size_t outLength, unsigned char* in,
                                  size_t* inLength, uint8_t /*unused*/) {
    if (device == nullptr) {
        return ARGUMENTBAD;
    }
    device->touch();
    reopenIfClosed(device);
    const unsigned int timeout = timeoutOf(control);
    if (control == nullptr) {
        return writeThenRead(device, out, outLength, in, inLength, timeout);
    }
    if (control->operation == kOperationStartIdleMonitor) {
        return startIdleMonitor(device, control);
    }
    switch (control->direction) {
        case devdir::WRITE:
            return writeOnly(device, out, outLength, timeout);
        case devdir::BULK_READ:
            return readOnly(device, false, in, inLength, timeout);
        case devdir::INTERRUPT_READ:
            return readOnly(device, true, in, inLength, timeout);
        default:
            return writeThenRead(device, out, outLength, in, inLength, timeout);
    }
}

extern "C" DEVIO_RET USBWBF_SendCmd_Ex(void* transportHandle, const _deviceContext* control,
                                       const unsigned char* out, size_t outLength,
                                       unsigned char* in, size_t* inLength) {
    return USBWBF_Inner_SendCmd_Ex(static_cast<USB_WBF_LIBUSB_DEVICE*>(transportHandle), control,
                                   out, outLength, in, inLength, 0);
}
