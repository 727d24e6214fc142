/*
 * Serializes the command with the marked, high-byte-first extended layout.
 */
#include "COSAPI/protocol/CmdSet_UKeyEx.h"

COSAPI_RET CmdSet_UKeyEx::serialize(unsigned char* out, unsigned long* len) const {
    return serializeAs(LAYOUT_EXTENDED, out, len);
}
