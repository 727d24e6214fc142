/*
 * A stateless lookup that folds related codes together, so 0x04, 0x05 and 0x06 cannot be told
 * apart afterwards; an unlisted byte becomes UNKOWN, not success.
 */
#include "COSAPI/protocol/RecvParser_LockModule.h"

COSAPI_RET RecvParser_LockModule::receiveData2COSRet(unsigned char code) {
    using namespace cosret;
    // clang-format off
    switch (code) {
        case 0x00: return OK;
        case 0x01: return COMMUNICATE_FAIL;
        case 0x04: case 0x05: case 0x06: return DEV_FP_BAD_IMAGE;
        case 0x07: return DEV_FP_NO_FINGER_FEATURE;
        case 0x10: case 0x11: case 0x18: return DEV_STORAGE_ERROR;
        case 0x26: return DEV_TIMEOUT;
        case 0x33: return DEV_FP_NOT_FULL_FINGER;
        default: return UNKOWN;
    }
    // clang-format on
}
