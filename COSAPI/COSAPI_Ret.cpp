/*
 * Gives return codes their text, sorts out the ones that mean an operation is still running, and
 * translates codes of the lower layers into this library's own. The two converters take a DeviceIo
 * or CommUtil code and yield a cosret code, with UNKOWN for whatever they do not recognise, and
 * that result can be handed to the string function. Names come from a table indexed by distance
 * from UNKOWN, behind a check that decides which codes may be named. A pair of trace functions
 * prints entry and exit lines. The tables are constant and no state is kept between calls.
 */
#include "COSAPI/COSAPI_Ret.h"

#include <cstdio>

#include "COSAPI/DeviceIo/CommUtility/CommUtilRet.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil_File.h"
#include "COSAPI/DeviceIo/DeviceIoRet.h"

namespace cosret {

// Position is meaning here: the entry at index n names the code UNKOWN + n, so a name added or
// dropped in the middle shifts every later one. The 0x61 entries cover indexes 0 to 96. With fewer
// initialisers the array would still compile and end in null pointers. OK has no entry, since the
// string function answers it before indexing.
const char* const kNames[0x61] = {
    "UNKOWN",
    "ARGUMENTBAD",
    "COMMUNICATE_FAIL",
    "PERMISSION_INVALID",
    "FILE_NOT_FOUND",
    "3RD_LIB_LOAD_FAIL",
    "3RD_LIB_INIT_FAIL",
    "BUFFER_TOO_SMALL",
    "HOST_MEMORY",
    "CONNECT_FAIL",
    "MUTEX_ERROR",
    "NOT_SUPPORTED",
    "COMMAND_INVALID",
    "IN_DATA_INVALID",
    "RECEIVE_DATA_INVALID",
    "REGISTER_FAIL",
    "ENUM_FAIL",
    "DEVNAME_TOO_LONG",
    "DEVNAME_PARSE_FAIL",
    "DEVTYPE_INVALID",
    "DEVDATA_BUFFER_TOO_SMALL",
    "COSTYPE_UNSUPPORT",
    "DISK_FORMAT_FAIL",
    "FUNC_NOT_IMPLEMENT",
    "CRYPTO_FAIL",
    "DEV_TIMEOUT",
    "DEV_WAITING",
    "DEV_BUSY",
    "DEV_FUNC_INVALID",
    "DEV_FP_COMMON_ERROR",
    "DEV_FP_NO_FINGER",
    "DEV_FP_NOT_FULL_FINGER",
    "DEV_FP_NO_FINGER_FEATURE",
    "DEV_FP_BAD_IMAGE",
    "DEV_FP_REDUNDANT",
    "DEV_FP_GOOD_FINGER",
    "DEV_STORAGE_FULL",
    "DEV_SENSOR_ERROR",
    "DEV_STORAGE_ERROR",
    "DEV_PIN_VERIFY_FAIL",
    "DEV_OP_CANCEL",
    "DEV_NEED_PIN",
    "DEV_PIN_LOCKED",
    "DEV_STATE_INVALID",
    "DEV_RUN_COMMAND_FAIL",
    "DEV_AUTH_FAIL",
    "DEV_PIN_CONFIRM_FAIL",
    "DEV_CHECKDATA_FAIL",
    "DEV_DEV_OPERATING",
    "DEV_PIN_UNINIT",
    "DEV_ALREADY_AVAILABLE",
    "DEV_DATA_NOT_FOUND",
    "DATA_LEN_ERROR",
    "BASEAPI_INVALID",
    "DEV_TYPE_UNSUPPORT",
    "CMD_COMPOSER_INVALID",
    "DEV_STRUCT_INVALID",
    "DEV_P1P2_INVALID",
    "DEV_LE_INVALID",
    "SM_OBJ_ERROR",
    "APP_NOT_OPEN",
    "APP_EXISTS",
    "APP_REOPEN",
    "APP_NOT_FOUND",
    "SYM_KEY_NOT_FOUND",
    "APP_MUTLIOPEN_ERROR",
    "CONT_NOT_FOUND",
    "FILE_EXISTS",
    "CONT_KEYPAIR_NOT_FOUND",
    "CERT_NOT_FOUND",
    "DATA_WRITE_ERROR",
    "ASYM_VERIFY_ERROR",
    "SESSKEY_ALG_INVALID",
    "ASYM_ENC_ERROR",
    "ASYM_DEC_ERROR",
    "ASYM_SIG_ERROR",
    "HASH_ALG_INVALID",
    "NEED_MORE_DATA",
    "KEY_NOT_FOUND",
    "FILE_OFFSET_OVERFLOW",
    "KEYAGREE_DATA_GEN_ERROR",
    "KEYAGREE_ERROR",
    "CON_EXISTS",
    "FILE_SIZE_OVERFLOW",
    "DEV_FP_WAIT_FINGEROFF",
    "VALUE_TYPE_ERROR",
    "CMD_TYPE_INVALID",
    "CMDSET_NOT_SUPPORT",
    "DEV_RETURN_IDLE",
    "RECVPARSER_INVALID",
    "DISK_ALREADY_LOCKED",
    "DISK_ALREADY_UNLOCKED",
    "COMMAND_CRC_ERROR",
    "DEV_FP_NOT_FULL_FINGER_ACCEPT",
    "DEV_FP_SIMILAR",
    "DEV_FP_MULTI_FINGER",
    "DEV_FP_VERIFY_OK_WITHOUT_AUTH",
};

// False does not mean failure: OK lands in the default branch as well, next to real errors such as
// DEV_FP_COMMON_ERROR and DEV_FP_NO_FINGER_FEATURE. A new code counts as final until it is added
// to the cases.
bool isInProgress(COSAPI_RET code) {
    switch (code) {
        case DEV_WAITING:
        case DEV_FP_NO_FINGER:
        case DEV_FP_NOT_FULL_FINGER:
        case DEV_FP_BAD_IMAGE:
        case DEV_FP_REDUNDANT:
        case DEV_FP_GOOD_FINGER:
        case DEV_FP_WAIT_FINGEROFF:
        case DEV_FP_NOT_FULL_FINGER_ACCEPT:
        case DEV_FP_SIMILAR:
        case DEV_FP_MULTI_FINGER:
            return true;
        default:
            return false;
    }
}

// An absent file and a failed listing stay distinct, so a caller can treat "not there" differently
// from "could not look".
COSAPI_RET fromListing(CommUtilListing listing) {
    switch (listing) {
        case CommUtilListing::LISTED:
            return OK;
        case CommUtilListing::ABSENT:
            return FILE_NOT_FOUND;
        case CommUtilListing::FAILED:
            break;
    }
    // Reached by FAILED and also by a value outside the enumerators, so an unexpected listing
    // result is reported as an error.
    return DEV_STORAGE_ERROR;
}

}  // namespace cosret

namespace {

const char kUnknownErrorType[] = "unknown error type";

// The public name function leaves the smart-key and disk codes unnamed.
bool isNamedPublicly(uint32_t code) {
    // Also serves as the bounds check for the name table: a code below UNKOWN would wrap around in
    // the unsigned subtraction that forms the index.
    return (code >= cosret::UNKOWN && code <= cosret::DEV_LE_INVALID) ||
           code == cosret::DEV_FP_WAIT_FINGEROFF ||
           (code >= cosret::DEV_FP_NOT_FULL_FINGER_ACCEPT &&
            code <= cosret::DEV_FP_VERIFY_OK_WITHOUT_AUTH);
}

// DeviceIo codes 0x80000001 .. 0x80000017, by low bits - 1.
constexpr COSAPI_RET kFromDeviceIo[] = {
    cosret::UNKOWN,
    cosret::ARGUMENTBAD,
    cosret::COMMUNICATE_FAIL,
    cosret::THIRD_LIB_LOAD_FAIL,
    cosret::THIRD_LIB_INIT_FAIL,
    cosret::BUFFER_TOO_SMALL,
    cosret::HOST_MEMORY,
    cosret::CONNECT_FAIL,
    cosret::MUTEX_ERROR,
    cosret::NOT_SUPPORTED,
    cosret::COMMAND_INVALID,
    cosret::RECEIVE_DATA_INVALID,
    cosret::REGISTER_FAIL,
    cosret::ENUM_FAIL,
    cosret::DEVNAME_TOO_LONG,
    cosret::DEVNAME_PARSE_FAIL,
    cosret::DEVTYPE_INVALID,
    cosret::CRYPTO_FAIL,
    cosret::DEV_TIMEOUT,
    cosret::DEV_WAITING,
    cosret::DEV_BUSY,
    cosret::PERMISSION_INVALID,
    cosret::DEV_FUNC_INVALID,
};

// The CommUtil code space reserves ranges for the mutex and the crypto groups.
bool isCommUtilMutexGroup(uint32_t code) {
    // Both ends of each range are included. 0x80000009 to 0x8000000B lie in neither this group nor
    // the crypto group.
    return (code >= 0x80000003 && code <= 0x80000008) || (code >= 0x8000000F && code <= 0x80000012);
}

// The second range starts directly after the mutex group's last code, 0x80000012, so moving one
// boundary means moving the other.
bool isCommUtilCryptoGroup(uint32_t code) {
    return (code >= 0x8000000C && code <= 0x8000000E) || (code >= 0x80000013 && code <= 0x8000001B);
}

}  // namespace

// The returned text is a string constant, so the caller must not free it and it stays valid for
// the whole run.
extern "C" const char* COSCommon_GetCOSReturnString(uint32_t code) {
    if (code == cosret::OK) {
        return "OK";
    }
    if (!isNamedPublicly(code)) {
        return kUnknownErrorType;
    }
    // UNKOWN itself gives index 0, ARGUMENTBAD index 1.
    return cosret::kNames[code - cosret::UNKOWN];
}

// OK is tested apart because it lies outside the table's range.
extern "C" uint32_t COSCommon_DeviceIoRetConvert(uint32_t code) {
    if (code == devio::OK) {
        return cosret::OK;
    }
    if (code >= devio::UNKOWN && code <= devio::DEV_FUNC_INVALID) {
        // The range test above keeps the index within the table. For example, 0x80000016 gives
        // index 21, which is PERMISSION_INVALID.
        return kFromDeviceIo[code - devio::UNKOWN];
    }
    return cosret::UNKOWN;
}

// Codes with a counterpart of their own are compared first and the group ranges after them, so an
// exact match takes precedence over a range.
extern "C" uint32_t COSCommon_CommUtilRetConvert(uint32_t code) {
    using namespace commutil;
    if (code == COMMUTIL_OK) {
        return cosret::OK;
    }
    if (code == COMMUTIL_FAIL) {
        return cosret::UNKOWN;
    }
    if (code == COMMUTIL_ARGUMENTBAD) {
        return cosret::ARGUMENTBAD;
    }
    if (code == COMMUTIL_NOT_SUPPORTED) {
        return cosret::NOT_SUPPORTED;
    }
    if (code == COMMUTIL_HOST_MEMORY) {
        return cosret::HOST_MEMORY;
    }
    if (code == COMMUTIL_BUFFER_TOO_SMALL) {
        return cosret::BUFFER_TOO_SMALL;
    }
    // The individual cause is lost here: 0x80000003 and 0x80000012 both come out as MUTEX_ERROR.
    if (isCommUtilMutexGroup(code)) {
        return cosret::MUTEX_ERROR;
    }
    if (isCommUtilCryptoGroup(code)) {
        return cosret::CRYPTO_FAIL;
    }
    return cosret::UNKOWN;
}

extern "C" int COSCommon_EntryStub(const char* file, const char* function, int line) {
    // Both strings go to printf's %s, which needs valid pointers, so null is refused before
    // anything is printed.
    if (file == nullptr || function == nullptr) {
        return static_cast<int>(cosret::ARGUMENTBAD);
    }
    // The blank line before an entry and the one after an exit set each traced call apart in the
    // output.
    std::printf("\n%s: Enter %s, Line %d\n", file, function, line);
    return 0;
}

extern "C" int COSCommon_ExitStub(const char* file, const char* function, int line) {
    if (file == nullptr || function == nullptr) {
        return static_cast<int>(cosret::ARGUMENTBAD);
    }
    std::printf("%s: Exit %s, Line %d\n\n", file, function, line);
    return 0;
}
