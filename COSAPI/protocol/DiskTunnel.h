#ifndef COSAPI_PROTOCOL_DISKTUNNEL_H
#define COSAPI_PROTOCOL_DISKTUNNEL_H

#include <cstdint>
#include <functional>

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceContext.h"
#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdProtocal.h"
#include "COSAPI/protocol/ProtocalParam_SafeDisk.h"

// Steps of the disk transports, which carry sectors through a vendor SCSI tunnel.
namespace protocol {

// How long a disk may answer "not ready" before an exchange gives up.
constexpr uint64_t kDiskIdleLimitMs = 15000;

// The 16-byte tunnel CDBs: WRITE BUFFER and READ BUFFER, buffer 5.
extern const unsigned char kDiskTunnelWrite[16];
extern const unsigned char kDiskTunnelRead[16];

// Gives a disk transport's channel record its buffers and the 32-byte `key`.
void loadDiskKey(CmdCryptParam& crypt, const unsigned char* key);

// What a read asks for: the secure disks m_length bytes, the Vexo disks m_length bytes
// when m_useLength is 1 and one sector otherwise; nothing without a record.
unsigned long diskReadLength(const ProtocalParam_SafeDisk* param);
unsigned long diskReadLength(const ProtocalParam_Vexo* param);

// Points the record at the tunnel CDB of a write or a read; a secure disk's read
// takes one sector, a Vexo disk's keeps the record's length.
void useTunnelCdb(ProtocalParam_SafeDisk& param, bool write);
void useTunnelCdb(ProtocalParam_Vexo& param, bool write);

// Writes one command sector in direction 1 with the record's CDB.
COSAPI_RET diskSendOutput(CmdProtocal* protocal, void* device, const _cosDeviceContext* context,
                          const CmdCryptParam* crypt, ProtocalParam_SafeDisk* param,
                          const CmdSet* command);

// One read of `readLength` bytes in direction 2 with the record's CDB into `out`
// (null: the length only). A length beyond the work buffer is ARGUMENTBAD.
COSAPI_RET diskSendInputCore(CmdProtocal* protocal, void* device, const _cosDeviceContext* context,
                             const CmdCryptParam* crypt, ProtocalParam_SafeDisk* param,
                             const CmdSet* command, unsigned long readLength, unsigned char* out,
                             unsigned long* outLength);

// Runs `pass` once, or, when `control` is null or asks for it, again for as long as it
// answers DEV_RETURN_IDLE; DEV_TIMEOUT at the first pass that would start more than
// `limitMs` after the first, by the clock `nowMs`.
COSAPI_RET repeatWhileIdle(const CmdControlParam* control, const std::function<COSAPI_RET()>& pass,
                           uint64_t limitMs, const std::function<uint64_t()>& nowMs);

// Reads and unframes a reply into `reply`, repeating while the disk is not ready
// (at most kDiskIdleLimitMs).
COSAPI_RET diskSendInput(CmdProtocal* protocal, void* device, const _cosDeviceContext* context,
                         const CmdCryptParam* crypt, const CmdControlParam* control,
                         ProtocalParam_SafeDisk* param, unsigned long readLength, CmdSet* reply);

}  // namespace protocol

#endif
