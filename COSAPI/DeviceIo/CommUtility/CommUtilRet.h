#ifndef COSAPI_DEVICEIO_COMMUTILITY_COMMUTILRET_H
#define COSAPI_DEVICEIO_COMMUTILITY_COMMUTILRET_H

#include <cstdint>

// Status of the utility functions; a code space of its own (see COSAPI_Ret.h).
using CommUtilRetCode = uint32_t;

namespace commutil {
constexpr CommUtilRetCode COMMUTIL_OK = 0x00000000;
constexpr CommUtilRetCode COMMUTIL_FAIL = 0x80000001;
constexpr CommUtilRetCode COMMUTIL_ARGUMENTBAD = 0x80000002;
constexpr CommUtilRetCode COMMUTIL_MUTEX_CREATE_FAIL = 0x80000003;
constexpr CommUtilRetCode COMMUTIL_MUTEX_DESTROY_FAIL = 0x80000004;
constexpr CommUtilRetCode COMMUTIL_MUTEX_UNLOCK_FAIL = 0x80000008;
constexpr CommUtilRetCode COMMUTIL_NOT_SUPPORTED = 0x80000009;
constexpr CommUtilRetCode COMMUTIL_HOST_MEMORY = 0x8000000A;
constexpr CommUtilRetCode COMMUTIL_BUFFER_TOO_SMALL = 0x8000000B;
constexpr CommUtilRetCode COMMUTIL_CRYPTO_INIT_FAIL = 0x8000000C;
constexpr CommUtilRetCode COMMUTIL_CRYPTO_FINAL_FAIL = 0x8000000D;
constexpr CommUtilRetCode COMMUTIL_CRYPTO_FAIL = 0x8000000E;
constexpr CommUtilRetCode COMMUTIL_MUTEX_LOCK_FAIL = 0x80000012;
}  // namespace commutil

// CommUtil code to DeviceIo code, for the USB access.
extern "C" uint32_t DEVComm_CommUtilRetConvert(uint32_t code);

#endif
