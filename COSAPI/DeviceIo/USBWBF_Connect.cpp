#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/USBWBF.h"
#include "COSAPI/DeviceIo/USBWBF_Device.h"
#include "COSAPI/DeviceIo/USBWBF_DeviceList.h"
#include "COSAPI/DeviceIo/USBWBF_Inner.h"

using namespace devio;

namespace {

constexpr uint32_t kSettleMs = 100;

// What connect found before the connection object exists; released unless handed over.
struct Found {
    USBWBF_DeviceList devices;
    libusb_device* device = nullptr;
    libusb_device_handle* handle = nullptr;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t interfaceNumber = 0;
    uint8_t bulkIn = 0;
    uint8_t bulkOut = 0;
    uint8_t interruptIn = 0;

    ~Found() {
        if (handle != nullptr) {
            libusb_close(handle);
        }
    }
};

// Opens the first device whose vendor-specific interface has `path`.
DEVIO_RET openByPath(const char* path, Found& found) {
    const DEVIO_RET taken = found.devices.take();
    if (taken != OK) {
        return taken;
    }
    for (ssize_t i = 0; i < found.devices.size(); ++i) {
        libusb_device* device = found.devices.list()[i];
        if (USBWBF_Inner_ComparePath(device, path, &found.vendorId, &found.productId,
                                     &found.interfaceNumber, &found.bulkIn, &found.bulkOut,
                                     &found.interruptIn) != OK) {
            continue;
        }
        const int opened = libusb_open(device, &found.handle);
        if (opened == LIBUSB_ERROR_NOT_SUPPORTED) {
            found.handle = nullptr;
            continue;
        }
        if (opened != LIBUSB_SUCCESS) {
            found.handle = nullptr;
            return USBWBF_Inner_Ret_Libusb2DeviceIo(opened);
        }
        found.device = device;
        return OK;
    }
    return UNKOWN;
}

// Moves what connect found into a new connection object.
USB_WBF_LIBUSB_DEVICE* makeConnection(const char* path, Found& found) {
    std::unique_ptr<USB_WBF_LIBUSB_DEVICE> device(new (std::nothrow) USB_WBF_LIBUSB_DEVICE);
    if (!device) {
        return nullptr;
    }
    device->m_recvBuffer.reset(new (std::nothrow) unsigned char[kUsbRecvBufferSize]);
    if (!device->m_recvBuffer) {
        return nullptr;
    }
    device->m_recvLength = kUsbRecvBufferSize;
    strncpy(device->m_path, path, sizeof(device->m_path) - 1);
    device->m_vendorId = found.vendorId;
    device->m_productId = found.productId;
    device->m_interface = found.interfaceNumber;
    device->m_bulkIn = found.bulkIn;
    device->m_bulkOut = found.bulkOut;
    device->m_interruptIn = found.interruptIn;
    device->m_context = found.devices.context();
    device->m_deviceList = found.devices.list();
    device->m_device = found.device;
    device->m_handle = found.handle;
    found.devices.release();
    found.handle = nullptr;
    return device.release();
}

}  // namespace

extern "C" DEVIO_RET USBWBF_Connect_Ex(const char* path, void* /*context*/,
                                       void** transportHandle) {
    if (path == nullptr || path[0] == '\0' || transportHandle == nullptr) {
        return ARGUMENTBAD;
    }
    Found found;
    const DEVIO_RET ret = openByPath(path, found);
    if (ret != OK) {
        return ret;
    }
    std::unique_ptr<USB_WBF_LIBUSB_DEVICE> device(makeConnection(path, found));
    if (!device) {
        return HOST_MEMORY;
    }
    const DEVIO_RET slept = DEVComm_CommUtilRetConvert(CommUtil_Sleep(kSettleMs));
    if (slept != OK) {
        return slept;
    }
    // A device that cannot be claimed still connects; its first transfer then fails.
    device->claim();
    const DEVIO_RET mutexes = device->init_mutex();
    if (mutexes != OK) {
        return mutexes;
    }
    *transportHandle = device.release();
    return OK;
}

extern "C" DEVIO_RET USBWBF_DisConnect_Ex(void* transportHandle, void* /*context*/) {
    if (transportHandle == nullptr) {
        return ARGUMENTBAD;
    }
    auto* device = static_cast<USB_WBF_LIBUSB_DEVICE*>(transportHandle);
    const auto closeUnderLocks = [device] {
        std::lock_guard<std::recursive_mutex> out(*device->m_outMutex);
        std::lock_guard<std::recursive_mutex> in(*device->m_inMutex);
        if (device->m_handle != nullptr) {
            device->closeHandle();
        }
    };
    closeUnderLocks();
    device->stopMonitor();
    device->m_recvBuffer.reset();
    closeUnderLocks();
    // The destructor frees the device list, ends the context and drops the path mutexes.
    delete device;
    return OK;
}

extern "C" DEVIO_RET USBWBF_Reset_Ex(void* /*transportHandle*/, void* /*context*/,
                                     unsigned char* /*buffer*/, size_t* /*length*/) {
    return OK;
}
