#include "COSAPI/protocol/CmdProtocal_CCIDKey.h"

#include "COSAPI/protocol/FramingSupport.h"
#include "COSAPI/protocol/ReplyForms.h"

using protocol::withSet;

COSAPI_RET CmdProtocal_CCIDKey::wrapCmd(const CmdCryptParam*, ProtocalParam* param,
                                        const CmdSet* command, unsigned char* out,
                                        unsigned long* len) {
    if (command == nullptr || len == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const std::string& name = command->getName();
    if ((name == "CMDSET_UKEYEX" || name == "CMDSET_UKEY") && param == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    protocol::Bytes frame;
    COSAPI_RET ret = name == "CMDSET_UKEY"
                         ? withSet<CmdSet_UKey>(
                               *command, [&](auto& s) { return protocol::serializeApdu(s, frame); })
                         : protocol::apduOrStreamBytes(*command, frame);
    if (ret != cosret::OK) {
        return ret;
    }
    return protocol::copyOut(frame, out, len);
}

COSAPI_RET CmdProtocal_CCIDKey::unwrapCmd(const CmdCryptParam*, ProtocalParam* param,
                                          const unsigned char* in, unsigned long len,
                                          CmdSet* reply) {
    if (reply == nullptr || in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const std::string& name = reply->getName();
    if (name == "CMDSET_BINSTREAM") {
        return protocol::streamReply<CmdSet_BinStream>(in, len, *reply);
    }
    if ((name == "CMDSET_UKEYEX" || name == "CMDSET_UKEY") && param == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (name == "CMDSET_UKEYEX") {
        return protocol::apduReply<CmdSet_UKeyEx>(in, len, *reply);
    }
    if (name == "CMDSET_UKEY") {
        return protocol::apduReply<CmdSet_UKey>(in, len, *reply);
    }
    return cosret::CMDSET_NOT_SUPPORT;
}
