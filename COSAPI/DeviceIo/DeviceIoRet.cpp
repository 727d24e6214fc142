/*
 * Turns a device return code into a constant name string, which the caller must not free.
 */
#include "COSAPI/DeviceIo/DeviceIoRet.h"

namespace {

// Names of 0x80000001 .. 0x80000019, by low bits - 1.
const char* const kDeviceIoNames[] = {
    "UNKOWN",
    "ARGUMENTBAD",
    "COMMUNICATE_FAIL",
    "3RD_LIB_LOAD_FAIL",
    "3RD_LIB_INIT_FAIL",
    "BUFFER_TOO_SMALL",
    "HOST_MEMORY",
    "CONNECT_FAIL",
    "MUTEX_ERROR",
    "CALL_NOT_SUPPORTED",
    "COMMAND_INVALID",
    "RECEIVE_DATA_INVALID",
    "REGISTER_FAIL",
    "ENUM_FAIL",
    "DEVNAME_TOO_LONG",
    "DEVNAME_PARSE_FAIL",
    "DEVTYPE_INVALID",
    "CRYPTO_FAIL",
    "TIMEOUT",
    "DEV_WAITING",
    "DEV_BUSY",
    "PERMISSION_INVALID",
    "DEV_FUNC_INVALID",
    "DEV_COMMAND_FAIL",
    "DEV_COMMUNICATE_INTER",
};

}  // namespace

extern "C" const char* COSCommon_GetDeviceReturnString(uint32_t code) {
    if (code == devio::OK) {
        return "OK";
    }
    // This check keeps the index inside the table, whose order must follow the codes: 0x80000006
    // gives index 5, \"BUFFER_TOO_SMALL\". Codes outside the range share one fallback text.
    if (code < devio::UNKOWN || code > devio::DEV_COMMUNICATE_INTER) {
        return "unknown error type";
    }
    return kDeviceIoNames[code - devio::UNKOWN];
}
