/*
 * Serializes with the same extended layout as CmdSet_UKeyEx.
 */
#include "COSAPI/protocol/CmdSet_UartUKeyEx.h"

COSAPI_RET CmdSet_UartUKeyEx::serialize(unsigned char* out, unsigned long* len) const {
    return serializeAs(LAYOUT_EXTENDED, out, len);
}
