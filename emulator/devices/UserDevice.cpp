/*
 * Connects a C++ device object to the I/O library's C function table. The constructor registers
 * the device type and then connects with `this` as context; the connect function makes that
 * context the transport handle, which the send and reset functions cast back to reach the object's
 * virtual methods. The destructor undoes both steps in reverse order.
 */
#include "emulator/devices/UserDevice.h"

#include <atomic>
#include <cstring>

namespace emu {

namespace {

DEVIO_RET connectUserDevice(const char*, void* context, void** transportHandle) {
    *transportHandle = context;
    return devio::OK;
}

DEVIO_RET disconnectUserDevice(void*, void*) {
    return devio::OK;
}

DEVIO_RET sendToUserDevice(void* transportHandle, const _deviceContext* control,
                           const unsigned char* out, size_t outLength, unsigned char* in,
                           size_t* inLength) {
    return static_cast<UserDevice*>(transportHandle)
        ->exchange(control, out, outLength, in, inLength);
}

DEVIO_RET resetUserDevice(void* transportHandle, void*, unsigned char* buffer, size_t* length) {
    return static_cast<UserDevice*>(transportHandle)->reset(buffer, length);
}

const DevFuncList kUserDeviceFunctions = {nullptr, connectUserDevice, disconnectUserDevice,
                                          sendToUserDevice, resetUserDevice};

std::atomic<unsigned> s_devicesMade{0};

}  // namespace

// Numbers start at 1, and the atomic increment keeps them distinct across threads. A device whose
// type is refused uses one up too.
UserDevice::UserDevice(_DEV_DEVTYPE type, const char* name)
    : m_type(type), m_number(++s_devicesMade) {
    if (DeviceIo_AddUserDeviceType(type, &kUserDeviceFunctions) != devio::OK) {
        return;
    }
    DeviceIoEnumElement element{};
    element.devType = type;
    // The copy stops one byte short of the zeroed field, so a name that is too long is cut but
    // still terminated.
    std::strncpy(element.name, name, sizeof(element.name) - 1);
    DeviceIo_Connect_Ex(&element, this, &m_device);
}

UserDevice::~UserDevice() {
    if (m_device != nullptr) {
        DeviceIo_DisConnect_Ex(m_device, nullptr);
    }
    DeviceIo_DeleteUserDeviceType(m_type);
}

DEVIO_RET UserDevice::reset(unsigned char*, size_t*) {
    return devio::DEV_FUNC_INVALID;
}

}  // namespace emu
