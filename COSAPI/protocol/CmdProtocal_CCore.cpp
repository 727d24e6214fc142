/*
 * Frames commands and stores replies through the shared APDU-or-stream helpers, ignoring both the
 * channel and the parameter record.
 */
#include "COSAPI/protocol/CmdProtocal_CCore.h"

#include "COSAPI/protocol/FramingSupport.h"
#include "COSAPI/protocol/ReplyForms.h"

COSAPI_RET CmdProtocal_CCore::wrapCmd(const CmdCryptParam*, ProtocalParam*, const CmdSet* command,
                                      unsigned char* out, unsigned long* len) {
    return protocol::wrapSet(command, out, len, protocol::apduOrStreamRoutines());
}

COSAPI_RET CmdProtocal_CCore::unwrapCmd(const CmdCryptParam*, ProtocalParam*,
                                        const unsigned char* in, unsigned long len, CmdSet* reply) {
    // Filled in by apduOrStreamSet and passed on to choose the reply's form; a failed check
    // returns before it is used.
    bool apdu = false;
    COSAPI_RET ret = protocol::apduOrStreamSet(reply, in, apdu);
    return ret != cosret::OK ? ret : protocol::apduOrStreamReply(apdu, in, len, *reply);
}
