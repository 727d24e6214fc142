#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_BLUETOOTH_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_BLUETOOTH_H

#include "COSAPI/protocol/CmdProtocal.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/CmdSet_SModuleBin.h"
#include "COSAPI/protocol/ProtocalParam.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// Per-command record of the Bluetooth transport; the framing reads nothing from it.
class ProtocalParam_Bluetooth : public ProtocalParam {};

// The frames of the Bluetooth keyboard and printer: byte streams, packets the caller
// built (sealed with their CRC-16), and module packets (optionally with an SM4-CBC
// body). A module reply comes back as the link delivers raw packets, its body's CRC-16
// in the last two bytes, and is opened under the same channel key.
class CmdProtocal_Bluetooth : public CmdProtocal {
  public:
    ~CmdProtocal_Bluetooth() override = default;

    COSAPI_RET wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                       unsigned char* out, unsigned long* len) override;
    COSAPI_RET unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const unsigned char* in,
                         unsigned long len, CmdSet* reply) override;

    // CRC-16/KERMIT, as the module packets carry it.
    static unsigned short crc16_calc(const unsigned char* data, unsigned long len);
};

#endif
