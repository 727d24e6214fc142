/*
 * Passes APDUs and byte streams through a card reader without using the channel record. Both
 * directions first test their pointers, then dispatch on the set's type, with the same rule
 * deciding when a parameter record must be present.
 */
#include "COSAPI/protocol/CmdProtocal_CCIDKey.h"

#include "COSAPI/protocol/FramingSupport.h"

using protocol::Bytes;
using protocol::SetRoutines;

namespace {

// The APDU sets need the parameter record; a stream does not.
bool needsParam(const CmdSet& set) {
    return set.getKind() == CmdSetKind::UKeyEx || set.getKind() == CmdSetKind::UKey;
}

}  // namespace

COSAPI_RET CmdProtocal_CCIDKey::wrapCmd(const CmdCryptParam*, ProtocalParam* param,
                                        const CmdSet* command, unsigned char* out,
                                        unsigned long* len) {
    // A null command skips this test, since needsParam dereferences it, and goes on to wrapSet.
    // The record is only tested for presence; its content is not read.
    if (command != nullptr && needsParam(*command) && param == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return protocol::wrapSet(
        command, out, len,
        SetRoutines{
            protocol::apduOrStreamRoutines(),
            [](const CmdSet_UKey& s, Bytes& frame) { return protocol::serializeApdu(s, frame); },
        });
}

COSAPI_RET CmdProtocal_CCIDKey::unwrapCmd(const CmdCryptParam*, ProtocalParam* param,
                                          const unsigned char* in, unsigned long len,
                                          CmdSet* reply) {
    // The order matters: reply must be known to be non-null before needsParam looks at its kind.
    if (reply == nullptr || in == nullptr || (needsParam(*reply) && param == nullptr)) {
        return cosret::ARGUMENTBAD;
    }
    return protocol::dispatchSet(
        *reply, SetRoutines{
                    [&](CmdSet_BinStream& s) { return s.storeInData(in, len); },
                    [&](CmdSet_UKeyEx& s) { return protocol::storeWithStatusWord(in, len, s); },
                    [&](CmdSet_UKey& s) { return protocol::storeWithStatusWord(in, len, s); },
                });
}
