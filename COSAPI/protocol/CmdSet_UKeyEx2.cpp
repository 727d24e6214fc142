/*
 * Serializes the command with the extended layout lacking the marker.
 */
#include "COSAPI/protocol/CmdSet_UKeyEx2.h"

COSAPI_RET CmdSet_UKeyEx2::serialize(unsigned char* out, unsigned long* len) const {
    return serializeAs(LAYOUT_EXTENDED_UNMARKED, out, len);
}
