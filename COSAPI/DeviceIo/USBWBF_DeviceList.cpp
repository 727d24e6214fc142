#include "COSAPI/DeviceIo/USBWBF_DeviceList.h"

#include "COSAPI/DeviceIo/USBWBF_Inner.h"

USBWBF_DeviceList::~USBWBF_DeviceList() {
    if (m_list != nullptr) {
        libusb_free_device_list(m_list, 1);
    }
    if (m_context != nullptr) {
        libusb_exit(m_context);
    }
}

DEVIO_RET USBWBF_DeviceList::take() {
    libusb_context* context = nullptr;
    const int ret = libusb_init(&context);
    if (ret != LIBUSB_SUCCESS) {
        return USBWBF_Inner_Ret_Libusb2DeviceIo(ret);
    }
    m_context = context;
    libusb_device** list = nullptr;
    const ssize_t size = libusb_get_device_list(m_context, &list);
    if (size < 0) {
        return devio::ENUM_FAIL;
    }
    m_list = list;
    m_size = size;
    return devio::OK;
}

void USBWBF_DeviceList::release() {
    m_context = nullptr;
    m_list = nullptr;
    m_size = 0;
}
