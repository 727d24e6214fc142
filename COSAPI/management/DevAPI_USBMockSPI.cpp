/*
 * Answers the device-management calls with fixed results and sends nothing: both information
 * queries are refused, and initialisation succeeds whatever the arguments, null pointers included.
 */
#include "COSAPI/management/DevAPI_USBMockSPI.h"

COSAPI_RET DevAPI_USBMockSPI::getSupportedDevInfo(unsigned int*) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET DevAPI_USBMockSPI::getDeviceInfo(void*, const _cosDeviceContext*, unsigned int,
                                            _COSAPI_DevInfo*) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET DevAPI_USBMockSPI::initdevice(void*, const _cosDeviceContext*, const unsigned char*,
                                         unsigned long) {
    return cosret::OK;
}
