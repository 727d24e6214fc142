#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_CORBYMODULE_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_CORBYMODULE_H

#include "COSAPI/protocol/CmdProtocal.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/CmdSet_SModuleBin.h"
#include "COSAPI/protocol/ProtocalParam_CorbyModule.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// The frames of the Corby modules, which present themselves as mass storage: a 16-byte
// vendor command block (behind its length byte) opens every transfer, EF 01 before the
// module packet of a command, EF 02 alone to read the reply. `param` must be a
// ProtocalParam_CorbyModule; its m_isOutput chooses which of the two is framed.
class CmdProtocal_CorbyModule : public CmdProtocal {
  public:
    ~CmdProtocal_CorbyModule() override = default;

    COSAPI_RET wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                       unsigned char* out, unsigned long* len) override;
    COSAPI_RET unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const unsigned char* in,
                         unsigned long len, CmdSet* reply) override;

    // CRC-16/KERMIT, as the module packets carry it.
    static unsigned short crc16_calc(const unsigned char* data, unsigned long len);

  private:
    using Bytes = protocol::Bytes;

    COSAPI_RET wrapCmd_SModule(const CmdCryptParam* crypt, const ProtocalParam_CorbyModule& param,
                               const CmdSet_SModule& command, Bytes& frame);
    COSAPI_RET wrapCmd_SModuleBin(const ProtocalParam_CorbyModule& param,
                                  const CmdSet_SModuleBin& command, Bytes& frame);

    COSAPI_RET unwrapCmd_SModule(const CmdCryptParam* crypt, const unsigned char* in,
                                 unsigned long len, CmdSet_SModule& reply);
    COSAPI_RET unwrapCmd_SModuleBin(const unsigned char* in, unsigned long len,
                                    CmdSet_SModuleBin& reply);
};

#endif
