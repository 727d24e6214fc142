/*
 * Carries command sectors to a disk and reads its replies, repeating a read while the disk reports
 * that it is idle. The parameter record is the state the steps share: the send and read functions
 * set its output flag, but its CDB has to be in place before they run, which useTunnelCdb does.
 * diskSendInput builds one pass from diskSendInputCore and the framing's unwrapCmd, and
 * repeatWhileIdle decides how often that pass runs.
 */
#include "COSAPI/protocol/DiskTunnel.h"

#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/protocol/DeviceCall.h"
#include "COSAPI/protocol/DiskChannelKeys.h"

namespace protocol {

namespace {

// Room of the key and iv buffers each; a 32-byte key leaves the last 96 bytes of a new key buffer
// zero.
constexpr unsigned long kDiskKeyBufferSize = 128;
constexpr unsigned long kDiskSectorSize = 512;

}  // namespace

const unsigned char kDiskTunnelWrite[16] = {0x3B, 0x02, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x4F, 0x00};
const unsigned char kDiskTunnelRead[16] = {0x3C, 0x01, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x4F, 0x00};

void loadDiskKey(CmdCryptParam& crypt, const unsigned char* key) {
    // Both buffers are made together, on the first load. A later load reuses them and replaces
    // only the key bytes, so a key buffer that is already there must hold at least 32 bytes.
    if (!crypt.m_key) {
        crypt.m_key.reset(new unsigned char[kDiskKeyBufferSize]());
        crypt.m_iv.reset(new unsigned char[kDiskKeyBufferSize]());
    }
    // The disk framings do not read the mode; it records the cipher for the API objects.
    crypt.m_modeLow = 2;
    crypt.m_modeHigh = 1;
    std::memcpy(crypt.m_key.get(), key, disk_family::kChannelKeyLength);
    crypt.m_keyLen = disk_family::kChannelKeyLength;
}

unsigned long diskReadLength(const ProtocalParam_SafeDisk* param) {
    return param != nullptr ? param->m_length : 0;
}

unsigned long diskReadLength(const ProtocalParam_Vexo* param) {
    if (param == nullptr) {
        return 0;
    }
    // With m_length 1024, m_useLength 1 gives 1024 and any other value gives 512.
    return param->m_useLength == 1 ? param->m_length : kDiskSectorSize;
}

void useTunnelCdb(ProtocalParam_Vexo& param, bool write) {
    param.m_cdb = write ? kDiskTunnelWrite : kDiskTunnelRead;
    // Both CDBs are 16 bytes long, so the size of one serves for either.
    param.m_cdbLength = sizeof(kDiskTunnelWrite);
}

void useTunnelCdb(ProtocalParam_SafeDisk& param, bool write) {
    param.m_cdb = write ? kDiskTunnelWrite : kDiskTunnelRead;
    param.m_cdbLength = sizeof(kDiskTunnelWrite);
    if (!write) {
        // A write leaves m_length alone; after a read is set up, diskReadLength gives 512 for this
        // record.
        param.m_length = kDiskSectorSize;
    }
}

COSAPI_RET diskSendOutput(CmdProtocal* protocal, void* device, const _cosDeviceContext* context,
                          const CmdCryptParam* crypt, ProtocalParam_SafeDisk* param,
                          const CmdSet* command) {
    if (param == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // Has to be set before writeCommand, which frames the command with this same record.
    param->m_isOutput = 1;
    return writeCommand(protocal, device, context, crypt, param, command);
}

COSAPI_RET diskSendInputCore(CmdProtocal* protocal, void* device, const _cosDeviceContext* context,
                             const CmdCryptParam* crypt, ProtocalParam_SafeDisk* param,
                             const CmdSet* command, unsigned long readLength, unsigned char* out,
                             unsigned long* outLength) {
    if (outLength == nullptr || param == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    param->m_isOutput = 0;
    Bytes answer;
    COSAPI_RET ret =
        readCommand(protocal, device, context, crypt, param, command, readLength, answer);
    // On failure neither `out` nor `outLength` is touched.
    if (ret != cosret::OK) {
        return ret;
    }
    return copyOut(answer, out, outLength);
}

COSAPI_RET repeatWhileIdle(const CmdControlParam* control, const std::function<COSAPI_RET()>& pass,
                           uint64_t limitMs, const std::function<uint64_t()>& nowMs) {
    if (control != nullptr && !control->m_repeatWhileIdle) {
        return pass();
    }
    const uint64_t start = nowMs();
    // Starting as idle lets the loop be entered; any other result of a pass, success or error,
    // ends it.
    COSAPI_RET ret = cosret::DEV_RETURN_IDLE;
    while (ret == cosret::DEV_RETURN_IDLE) {
        // Tested before a pass, never during one. With a limit of 15000 a pass may still start at
        // 15000 ms but not at 15001, and one that has started runs to its end, so the total can
        // exceed the limit. There is no pause between passes.
        if (nowMs() - start > limitMs) {
            return cosret::DEV_TIMEOUT;
        }
        ret = pass();
    }
    return ret;
}

COSAPI_RET diskSendInput(CmdProtocal* protocal, void* device, const _cosDeviceContext* context,
                         const CmdCryptParam* crypt, const CmdControlParam* control,
                         ProtocalParam_SafeDisk* param, unsigned long readLength, CmdSet* reply) {
    if (protocal == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    Bytes answer(kWorkBufferSize);
    auto pass = [&]() {
        // Set anew in each pass, so a repeat offers the whole buffer and not the size of the reply
        // before it.
        unsigned long length = kWorkBufferSize;
        // `reply` is also the command set that gets framed for the read, so it must be filled in
        // before the call; unwrapCmd then stores the result in the same object.
        COSAPI_RET ret = diskSendInputCore(protocal, device, context, crypt, param, reply,
                                           readLength, answer.data(), &length);
        if (ret != cosret::OK) {
            return ret;
        }
        // An idle code from the read or from the unframing leads to a repeat, and each repeat
        // frames and sends the read again.
        return protocal->unwrapCmd(crypt, param, answer.data(), length, reply);
    };
    return repeatWhileIdle(control, pass, kDiskIdleLimitMs, [] { return CommUtil_GetTickCount(); });
}

}  // namespace protocol
