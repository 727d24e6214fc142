/*
 * Passes byte streams through a serial line without adding or checking a frame. CmdSet_BinStream
 * is the one set type with a routine in either direction; the crypt and protocol parameters are
 * ignored.
 */
#include "COSAPI/protocol/CmdProtocal_SerialSimple.h"

#include "COSAPI/protocol/FramingSupport.h"

COSAPI_RET CmdProtocal_SerialSimple::wrapCmd(const CmdCryptParam*, ProtocalParam*,
                                             const CmdSet* command, unsigned char* out,
                                             unsigned long* len) {
    return protocol::wrapSet(command, out, len,
                             protocol::SetRoutines{
                                 [](const CmdSet_BinStream& s, protocol::Bytes& frame) {
                                     return protocol::streamBytes(s, frame);
                                 },
                             });
}

COSAPI_RET CmdProtocal_SerialSimple::unwrapCmd(const CmdCryptParam*, ProtocalParam*,
                                               const unsigned char* in, unsigned long len,
                                               CmdSet* reply) {
    if (reply == nullptr || in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // All len bytes go into the set as received, with no header, length field or checksum looked
    // for, so the caller must already know where the reply ends.
    return protocol::dispatchSet(*reply,
                                 protocol::SetRoutines{
                                     [&](CmdSet_BinStream& s) { return s.storeInData(in, len); },
                                 });
}
