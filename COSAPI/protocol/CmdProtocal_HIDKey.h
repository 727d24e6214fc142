#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_HIDKEY_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_HIDKEY_H

#include "COSAPI/protocol/CmdProtocal.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_LockModuleBin.h"
#include "COSAPI/protocol/CmdSet_Reader.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/CmdSet_SModuleBin.h"
#include "COSAPI/protocol/CmdSet_UKey.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/CmdSet_UKeyEx_LittleEndian.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// The frames the HID devices carry in their reports: APDUs answered with a status
// word, reader commands, module packets (CRC-16, optionally an SM4-CBC body) whose
// replies end with the CRC, and packets the caller built. The frame is at most 65,535
// bytes, the reach of the report's length field; the report layer checks that.
class CmdProtocal_HIDKey : public CmdProtocal {
  public:
    ~CmdProtocal_HIDKey() override = default;

    COSAPI_RET wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                       unsigned char* out, unsigned long* len) override;
    COSAPI_RET unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const unsigned char* in,
                         unsigned long len, CmdSet* reply) override;

    // CRC-16/KERMIT, as the module packets carry it.
    static unsigned short crc16_calc(const unsigned char* data, unsigned long len);

  private:
    using Bytes = protocol::Bytes;

    COSAPI_RET wrapCmd_Reader(const CmdSet_Reader& command, Bytes& frame);

    COSAPI_RET unwrapCmd_SModule(const CmdCryptParam* crypt, const unsigned char* in,
                                 unsigned long len, CmdSet_SModule& reply);
    COSAPI_RET unwrapCmd_SModuleBin(const unsigned char* in, unsigned long len,
                                    CmdSet_SModuleBin& reply);
};

#endif
