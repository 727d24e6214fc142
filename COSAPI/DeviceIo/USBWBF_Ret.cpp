/*
 * Maps libusb results to the DEVIO_RET codes that the USB helpers return.
 */
#include "COSAPI/DeviceIo/USBWBF_Inner.h"

using namespace devio;

DEVIO_RET USBWBF_Inner_Ret_Libusb2DeviceIo(int libusbError) {
    switch (libusbError) {
        case LIBUSB_SUCCESS:
            return OK;
        case LIBUSB_ERROR_INVALID_PARAM:
            return ARGUMENTBAD;
        case LIBUSB_ERROR_ACCESS:
            return PERMISSION_INVALID;
        // A vanished device, a stalled endpoint and an interrupted call all count as failed
        // communication, so callers cannot tell them apart by the code.
        case LIBUSB_ERROR_IO:
        case LIBUSB_ERROR_NO_DEVICE:
        case LIBUSB_ERROR_NOT_FOUND:
        case LIBUSB_ERROR_PIPE:
        case LIBUSB_ERROR_INTERRUPTED:
            return COMMUNICATE_FAIL;
        case LIBUSB_ERROR_BUSY:
            return DEV_BUSY;
        case LIBUSB_ERROR_TIMEOUT:
            return TIMEOUT;
        case LIBUSB_ERROR_NO_MEM:
            return HOST_MEMORY;
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return CALL_NOT_SUPPORTED;
        // Catches the codes not named above, such as LIBUSB_ERROR_OVERFLOW and LIBUSB_ERROR_OTHER,
        // and positive values too.
        default:
            return UNKOWN;
    }
}
