#include "COSAPI/protocol/CmdProtocal_SerialSimple.h"

#include "COSAPI/protocol/FramingSupport.h"

COSAPI_RET CmdProtocal_SerialSimple::wrapCmd(const CmdCryptParam*, ProtocalParam*,
                                             const CmdSet* command, unsigned char* out,
                                             unsigned long* len) {
    if (command == nullptr || len == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (command->getName() != "CMDSET_BINSTREAM") {
        return cosret::CMDSET_NOT_SUPPORT;
    }
    protocol::Bytes frame;
    COSAPI_RET ret = protocol::withSet<CmdSet_BinStream>(
        *command, [&](auto& s) { return protocol::streamBytes(s, frame); });
    if (ret != cosret::OK) {
        return ret;
    }
    return protocol::copyOut(frame, out, len);
}

COSAPI_RET CmdProtocal_SerialSimple::unwrapCmd(const CmdCryptParam*, ProtocalParam*,
                                               const unsigned char* in, unsigned long len,
                                               CmdSet* reply) {
    if (reply == nullptr || in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (reply->getName() != "CMDSET_BINSTREAM") {
        return cosret::CMDSET_NOT_SUPPORT;
    }
    return protocol::withSet<CmdSet_BinStream>(*reply,
                                               [&](auto& s) { return s.storeInData(in, len); });
}
