#ifndef SERVICE_FINGERWORKERSUPPORT_H
#define SERVICE_FINGERWORKERSUPPORT_H

#include <cstdint>
#include <initializer_list>

#include "COSAPI/COSAPI_RecordArrays.h"
#include "service/TR_Util.h"

// Failures that need attention.
#define TR_LOG_ERROR(...) \
    CommUtil_RecLog("trfinger", 1, __FILE__, __func__, __LINE__, __VA_ARGS__)  // NOLINT

// Capacity of every record list the workers hand to the library.
constexpr unsigned long kWorkerListSize = 255;

inline bool statusIn(COSAPI_RET status, std::initializer_list<COSAPI_RET> set) {
    for (COSAPI_RET member : set) {
        if (member == status) {
            return true;
        }
    }
    return false;
}

#endif
