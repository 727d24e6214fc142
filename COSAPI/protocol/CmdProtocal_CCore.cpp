#include "COSAPI/protocol/CmdProtocal_CCore.h"

#include "COSAPI/protocol/FramingSupport.h"
#include "COSAPI/protocol/ReplyForms.h"

using protocol::withSet;

COSAPI_RET CmdProtocal_CCore::wrapCmd(const CmdCryptParam*, ProtocalParam*, const CmdSet* command,
                                      unsigned char* out, unsigned long* len) {
    if (command == nullptr || len == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const std::string& name = command->getName();
    protocol::Bytes frame;
    COSAPI_RET ret = cosret::CMDSET_NOT_SUPPORT;
    if (name == "CMDSET_UKEYEX") {
        ret = withSet<CmdSet_UKeyEx>(*command,
                                     [&](auto& s) { return protocol::serializeApdu(s, frame); });
    } else if (name == "CMDSET_BINSTREAM") {
        ret = withSet<CmdSet_BinStream>(*command,
                                        [&](auto& s) { return protocol::streamBytes(s, frame); });
    }
    if (ret != cosret::OK) {
        return ret;
    }
    return protocol::copyOut(frame, out, len);
}

COSAPI_RET CmdProtocal_CCore::unwrapCmd(const CmdCryptParam*, ProtocalParam*,
                                        const unsigned char* in, unsigned long len, CmdSet* reply) {
    if (reply == nullptr || in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const std::string& name = reply->getName();
    if (name == "CMDSET_UKEYEX") {
        return protocol::apduReply<CmdSet_UKeyEx>(in, len, *reply);
    }
    if (name == "CMDSET_BINSTREAM") {
        return protocol::streamReply<CmdSet_BinStream>(in, len, *reply);
    }
    return cosret::CMDSET_NOT_SUPPORT;
}
