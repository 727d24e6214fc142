/*
 * Maps three known status bytes to success, failure and timeout; any other value becomes UNKOWN,
 * never OK.
 */
#include "COSAPI/protocol/RecvParser_Simplest.h"

COSAPI_RET RecvParser_Simplest::receiveData2COSRet(unsigned char status) {
    // clang-format off
    switch (status) {
        case 0x00: return cosret::OK;
        case 0x01: return cosret::DEV_RUN_COMMAND_FAIL;
        case 0x02: return cosret::DEV_TIMEOUT;
        default: return cosret::UNKOWN;
    }
    // clang-format on
}
