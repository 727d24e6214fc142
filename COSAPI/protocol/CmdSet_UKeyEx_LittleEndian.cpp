/*
 * Serializes the command with the low-byte-first extended layout.
 */
#include "COSAPI/protocol/CmdSet_UKeyEx_LittleEndian.h"

COSAPI_RET CmdSet_UKeyEx_LittleEndian::serialize(unsigned char* out, unsigned long* len) const {
    return serializeAs(LAYOUT_EXTENDED_LITTLE_ENDIAN, out, len);
}
