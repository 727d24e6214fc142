/*
 * Builds outgoing Bluetooth frames from command sets and stores received packets into reply sets.
 * Both directions pass a SetRoutines with one lambda per supported set to a shared helper, so
 * supporting another set means adding a lambda on both sides. The parameter record is unnamed in
 * both signatures and cannot influence the result.
 */
#include "COSAPI/protocol/CmdProtocal_Bluetooth.h"

#include "COSAPI/protocol/Crc16.h"
#include "COSAPI/protocol/FramingSupport.h"
#include "COSAPI/protocol/ModulePacket.h"
#include "COSAPI/protocol/ModuleReply.h"
#include "COSAPI/protocol/RawPackets.h"

using protocol::Bytes;
using protocol::SetRoutines;

unsigned short CmdProtocal_Bluetooth::crc16_calc(const unsigned char* data, unsigned long len) {
    return protocol::crc16Kermit(data, len);
}

COSAPI_RET CmdProtocal_Bluetooth::wrapCmd(const CmdCryptParam* crypt, ProtocalParam*,
                                          const CmdSet* command, unsigned char* out,
                                          unsigned long* len) {
    return protocol::wrapSet(
        command, out, len,
        SetRoutines{
            [](const CmdSet_BinStream& s, Bytes& frame) { return protocol::streamBytes(s, frame); },
            [](const CmdSet_SModuleBin& s, Bytes& frame) {
                return protocol::rawModulePacket(s, frame);
            },
            [&](const CmdSet_SModule& s, Bytes& frame) {
                // The channel record reaches only this routine; streams and raw packets are framed
                // without it.
                return protocol::commandPacket(crypt, s, frame);
            },
        });
}

COSAPI_RET CmdProtocal_Bluetooth::unwrapCmd(const CmdCryptParam* crypt, ProtocalParam*,
                                            const unsigned char* in, unsigned long len,
                                            CmdSet* reply) {
    // Tested here because the dispatch below dereferences reply.
    if (reply == nullptr || in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return protocol::dispatchSet(
        *reply, SetRoutines{
                    [&](CmdSet_BinStream& s) { return s.storeInData(in, len); },
                    [&](CmdSet_SModuleBin& s) { return protocol::rawModuleReplyStore(in, len, s); },
                    [&](CmdSet_SModule& s) {
                        // The packet is opened into a local buffer first, so the reply set is
                        // handed on for storing only once opening has succeeded.
                        Bytes plain;
                        const COSAPI_RET ret = protocol::moduleReplyOpen(
                            crypt, in, len, protocol::CrcPlace::AtEnd, plain);
                        return ret != cosret::OK ? ret : protocol::moduleReplyStore(plain, s);
                    },
                });
}
