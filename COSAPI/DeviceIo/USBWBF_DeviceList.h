#ifndef COSAPI_DEVICEIO_USBWBF_DEVICELIST_H
#define COSAPI_DEVICEIO_USBWBF_DEVICELIST_H

#include <libusb.h>

#include <sys/types.h>

#include "COSAPI/DeviceIo/DeviceIoRet.h"

// A libusb context of its own and the device list taken in it; both are released on
// destruction unless handed over with release().
class USBWBF_DeviceList {
  public:
    USBWBF_DeviceList() = default;
    USBWBF_DeviceList(const USBWBF_DeviceList&) = delete;
    USBWBF_DeviceList& operator=(const USBWBF_DeviceList&) = delete;
    ~USBWBF_DeviceList();

    // Starts the context (failure: its mapped code) and takes the list ("ENUM_FAIL").
    DEVIO_RET take();
    void release();

    libusb_context* context() const { return m_context; }
    libusb_device** list() const { return m_list; }
    ssize_t size() const { return m_size; }

  private:
    libusb_context* m_context = nullptr;
    libusb_device** m_list = nullptr;
    ssize_t m_size = 0;
};

#endif
