/*
 * Maps one status byte straight to a library code, without state. The D, E and F groups share most
 * outcomes but not all, so a new value needs its own entry.
 */
#include "COSAPI/protocol/RecvParser_SModule.h"

COSAPI_RET RecvParser_SModule::receiveData2COSRet(unsigned char status) {
    using namespace cosret;
    // clang-format off
    switch (status) {
        // Four values mean success, so callers should compare the returned code and not test the
        // raw byte for zero.
        case 0x00: case 0xD1: case 0xE1: case 0xF1: return OK;
        case 0xD0: case 0xE0: case 0xF0: return DEV_WAITING;
        case 0xD2: case 0xE2: case 0xF2: return DEV_FP_COMMON_ERROR;
        case 0xD3: case 0xE3: case 0xF3: return DEV_OP_CANCEL;
        case 0xD4: case 0xE7: case 0xF4: return DEV_FP_NO_FINGER;
        case 0xD5: case 0xE8: case 0xF5: return DEV_FP_NOT_FULL_FINGER;
        case 0xD6: case 0xEB: return DEV_FP_WAIT_FINGEROFF;
        case 0xE4: return DEV_FP_GOOD_FINGER;
        case 0xE5: return DEV_FP_REDUNDANT;
        case 0xE6: return DEV_FP_BAD_IMAGE;
        case 0xE9: case 0xF6: return DEV_STORAGE_ERROR;
        case 0xEA: case 0xF7: return DEV_TIMEOUT;
        case 0xEC: return DEV_FP_MULTI_FINGER;
        // From 0xFA upwards the listed values concern the command or the module's state, not a
        // finger.
        case 0xFA: case 0xFB: return DEV_STATE_INVALID;
        case 0xFC: return COMMAND_INVALID;
        case 0xFF: return COMMAND_CRC_ERROR;
        default: return UNKOWN;
    }
    // clang-format on
}
