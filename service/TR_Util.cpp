#include "service/TR_Util.h"

#include <cstdint>

#include "COSAPI/COSAPI_Ret.h"

namespace {

// The service names fewer codes than the library: up to DEV_LE_INVALID and the
// three finger conditions above it that it meets.
bool isNamedByService(uint32_t code) {
    return (code >= cosret::UNKOWN && code <= cosret::DEV_LE_INVALID) ||
           code == cosret::DEV_FP_WAIT_FINGEROFF || code == cosret::DEV_FP_NOT_FULL_FINGER_ACCEPT ||
           code == cosret::DEV_FP_SIMILAR;
}

}  // namespace

extern "C" const char* TR_Util_GetCOSAPIRetString(int code) {
    const uint32_t value = static_cast<uint32_t>(code);
    if (value == cosret::OK) {
        return "OK";
    }
    if (!isNamedByService(value)) {
        return "unknown error type";
    }
    return cosret::kNames[value - cosret::UNKOWN];
}
