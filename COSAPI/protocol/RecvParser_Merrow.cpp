/*
 * Maps a reply's status byte through one switch and looks at the command byte only for status
 * 0x0F, which pinState resolves. Command 0xD3 with status 0x0F gives DEV_PIN_LOCKED, while with
 * status 0x0C it gives DEV_STORAGE_ERROR, as any other command would.
 */
#include "COSAPI/protocol/RecvParser_Merrow.h"

namespace {

// Status 0x0F: the command tells whether a PIN is missing or locked.
COSAPI_RET pinState(unsigned char command) {
    // clang-format off
    switch (command) {
        case 0x81: case 0x83: case 0xD0: return cosret::DEV_NEED_PIN;
        case 0xD3: case 0xD4: return cosret::DEV_PIN_LOCKED;
        // A command outside both groups still fails, only without naming the PIN as the cause.
        default: return cosret::DEV_STATE_INVALID;
    }
    // clang-format on
}

}  // namespace

COSAPI_RET RecvParser_Merrow::receiveData2COSRet(unsigned char command, unsigned char status) {
    using namespace cosret;
    // clang-format off
    switch (status) {
        case 0x00: return OK;
        case 0x01: return DEV_FP_COMMON_ERROR;
        case 0x02: return DEV_OP_CANCEL;
        case 0x03: case 0x27: return DEV_FP_NO_FINGER;
        case 0x05: case 0x28: return DEV_FP_NOT_FULL_FINGER;
        case 0x06: case 0x20: return DEV_FP_NO_FINGER_FEATURE;
        case 0x07: return DEV_FP_BAD_IMAGE;
        case 0x08: return DEV_STORAGE_FULL;
        case 0x0A: return DEV_SENSOR_ERROR;
        case 0x0B: return IN_DATA_INVALID;
        case 0x0C: return DEV_STORAGE_ERROR;
        case 0x0D: return DEV_PIN_VERIFY_FAIL;
        case 0x0E: return COMMAND_INVALID;
        case 0x0F: return pinState(command);
        case 0x19: return DEV_FP_REDUNDANT;
        case 0x21: return DEV_FP_GOOD_FINGER;
        case 0x25: return DEV_WAITING;
        // An unlisted status counts as a failed command, where the sibling parsers answer UNKOWN.
        default: return DEV_RUN_COMMAND_FAIL;
    }
    // clang-format on
}
