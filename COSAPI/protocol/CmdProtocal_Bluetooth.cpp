#include "COSAPI/protocol/CmdProtocal_Bluetooth.h"

#include "COSAPI/protocol/Crc16.h"
#include "COSAPI/protocol/FramingSupport.h"
#include "COSAPI/protocol/ModulePacket.h"
#include "COSAPI/protocol/ModuleReply.h"
#include "COSAPI/protocol/RawPackets.h"
#include "COSAPI/protocol/ReplyForms.h"

using protocol::Bytes;
using protocol::withSet;

unsigned short CmdProtocal_Bluetooth::crc16_calc(const unsigned char* data, unsigned long len) {
    return protocol::crc16Kermit(data, len);
}

COSAPI_RET CmdProtocal_Bluetooth::wrapCmd(const CmdCryptParam* crypt, ProtocalParam*,
                                          const CmdSet* command, unsigned char* out,
                                          unsigned long* len) {
    if (command == nullptr || len == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const std::string& name = command->getName();
    Bytes frame;
    COSAPI_RET ret = cosret::CMDSET_NOT_SUPPORT;
    if (name == "CMDSET_BINSTREAM") {
        ret = withSet<CmdSet_BinStream>(*command,
                                        [&](auto& s) { return protocol::streamBytes(s, frame); });
    } else if (name == "CMDSET_SMODULEBIN") {
        ret = withSet<CmdSet_SModuleBin>(
            *command, [&](auto& s) { return protocol::rawModulePacket(s, frame); });
    } else if (name == "CMDSET_SMODULE") {
        ret = withSet<CmdSet_SModule>(
            *command, [&](auto& s) { return protocol::commandPacket(crypt, s, frame); });
    }
    if (ret != cosret::OK) {
        return ret;
    }
    return protocol::copyOut(frame, out, len);
}

COSAPI_RET CmdProtocal_Bluetooth::unwrapCmd(const CmdCryptParam* crypt, ProtocalParam*,
                                            const unsigned char* in, unsigned long len,
                                            CmdSet* reply) {
    if (reply == nullptr || in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const std::string& name = reply->getName();
    if (name == "CMDSET_BINSTREAM") {
        return protocol::streamReply<CmdSet_BinStream>(in, len, *reply);
    }
    if (name == "CMDSET_SMODULEBIN") {
        return withSet<CmdSet_SModuleBin>(
            *reply, [&](auto& s) { return protocol::rawModuleReplyStore(in, len, s); });
    }
    if (name == "CMDSET_SMODULE") {
        protocol::Bytes plain;
        const COSAPI_RET ret =
            protocol::moduleReplyOpen(crypt, in, len, protocol::CrcPlace::AtEnd, plain);
        return ret != cosret::OK ? ret : withSet<CmdSet_SModule>(*reply, [&](auto& s) {
            return protocol::moduleReplyStore(plain, s);
        });
    }
    return cosret::CMDSET_NOT_SUPPORT;
}
