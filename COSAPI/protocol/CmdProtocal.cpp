/*
 * Gives the stream-synchronisation calls a default answer of NOT_SUPPORTED, so a framing overrides
 * them only when its transport needs them.
 */
#include "COSAPI/protocol/CmdProtocal.h"

COSAPI_RET CmdProtocal::getSyncByteLen(unsigned long* /*len*/) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET CmdProtocal::checkSyncBytes(const unsigned char* /*data*/, unsigned long /*len*/) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET CmdProtocal::checkSyncByte(unsigned char /*byte*/, unsigned long /*position*/) {
    return cosret::NOT_SUPPORTED;
}
