#include "COSAPI/protocol/CmdProtocal_CCore.h"

#include "COSAPI/protocol/FramingSupport.h"
#include "COSAPI/protocol/ReplyForms.h"

COSAPI_RET CmdProtocal_CCore::wrapCmd(const CmdCryptParam*, ProtocalParam*, const CmdSet* command,
                                      unsigned char* out, unsigned long* len) {
    if (command == nullptr || len == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    protocol::Bytes frame;
    COSAPI_RET ret = protocol::apduOrStreamBytes(*command, frame);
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
