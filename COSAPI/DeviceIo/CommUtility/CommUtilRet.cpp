/*
 * Translates utility status codes into DeviceIo codes, by single values and by ranges; whatever no
 * test matches becomes UNKOWN.
 */
#include "COSAPI/DeviceIo/CommUtility/CommUtilRet.h"

#include "COSAPI/DeviceIo/DeviceIoRet.h"

extern "C" uint32_t DEVComm_CommUtilRetConvert(uint32_t code) {
    using namespace commutil;
    if (code == COMMUTIL_OK) {
        return devio::OK;
    }
    if (code == COMMUTIL_ARGUMENTBAD) {
        return devio::ARGUMENTBAD;
    }
    // The ranges rely on the numeric values: a new code numbered between the two bounds would be
    // converted as a mutex error too.
    if (code >= COMMUTIL_MUTEX_CREATE_FAIL && code <= COMMUTIL_MUTEX_UNLOCK_FAIL) {
        return devio::MUTEX_ERROR;
    }
    if (code == COMMUTIL_NOT_SUPPORTED) {
        return devio::CALL_NOT_SUPPORTED;
    }
    if (code >= COMMUTIL_CRYPTO_INIT_FAIL && code <= COMMUTIL_CRYPTO_FAIL) {
        return devio::CRYPTO_FAIL;
    }
    return devio::UNKOWN;
}
