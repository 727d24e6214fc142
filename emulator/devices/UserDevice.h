#ifndef EMULATOR_DEVICES_USERDEVICE_H
#define EMULATOR_DEVICES_USERDEVICE_H

#include <cstddef>

#include "COSAPI/DeviceIo/DeviceIo.h"

namespace emu {

// A device that the I/O layer reaches through a user device type, for the links that
// are not linked in these builds. It owns its device type while it lives, so one
// device of a type exists at a time, and it is connected as `name`; every call of the
// library on that connection lands in `exchange`.
class UserDevice {
  public:
    UserDevice(const UserDevice&) = delete;
    UserDevice& operator=(const UserDevice&) = delete;

    // The connection's handle for the library; null when the device type was refused.
    DeviceIoHandle* device() const { return m_device; }
    // A number that no other device of the process has had, as a device on a bus takes an
    // address that no device before it had: a path named by it is this device's alone.
    unsigned number() const { return m_number; }

    // One call of the library: `out` written, `in` (capacity *inLength) to be filled.
    virtual DEVIO_RET exchange(const _deviceContext* control, const unsigned char* out,
                               size_t outLength, unsigned char* in, size_t* inLength) = 0;
    // The link's reset: `buffer` (capacity *length) receives what the device answers to
    // it. A device without one refuses.
    virtual DEVIO_RET reset(unsigned char* buffer, size_t* length);

  protected:
    UserDevice(_DEV_DEVTYPE type, const char* name);
    virtual ~UserDevice();

  private:
    _DEV_DEVTYPE m_type;
    unsigned m_number;
    DeviceIoHandle* m_device = nullptr;
};

}  // namespace emu

#endif
