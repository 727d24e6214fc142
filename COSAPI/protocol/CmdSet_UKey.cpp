/*
 * Serializes the command with the short APDU layout.
 */
#include "COSAPI/protocol/CmdSet_UKey.h"

COSAPI_RET CmdSet_UKey::serialize(unsigned char* out, unsigned long* len) const {
    return serializeAs(LAYOUT_SHORT, out, len);
}
