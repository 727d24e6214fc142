#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_SERIALFPMODULE_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_SERIALFPMODULE_H

#include "COSAPI/protocol/CmdProtocal.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/CmdSet_SModuleBin.h"
#include "COSAPI/protocol/CmdSet_UKeyBin.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/ProtocalParam_Serial.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// The frame of the fingerprint modules and keys on a serial line: the module packet
// (sync word EF 01 FF FF, 00, flag, body length, body, CRC-16) with no prefix; with
// a channel key the body is SM4-CBC. Byte streams go out and come back unframed.
class CmdProtocal_SerialFPModule : public CmdProtocal {
  public:
    ~CmdProtocal_SerialFPModule() override = default;

    COSAPI_RET getSyncByteLen(unsigned long* len) override;
    COSAPI_RET checkSyncBytes(const unsigned char* data, unsigned long len) override;
    COSAPI_RET checkSyncByte(unsigned char byte, unsigned long position) override;
    COSAPI_RET wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                       unsigned char* out, unsigned long* len) override;
    COSAPI_RET unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const unsigned char* in,
                         unsigned long len, CmdSet* reply) override;

    // CRC-16/ARC of `len` bytes; the frame itself carries the module CRC-16.
    static unsigned short crc16_ibm(const unsigned char* data, unsigned long len);

  private:
    using Bytes = protocol::Bytes;

    COSAPI_RET wrapCmd_SModule(const CmdCryptParam* crypt, const CmdSet_SModule& command,
                               Bytes& frame);
    COSAPI_RET wrapCmd_BinStream(const CmdSet_BinStream& command, Bytes& frame);
    COSAPI_RET wrapCmd_SModuleBin(const CmdSet_SModuleBin& command, Bytes& frame);
    COSAPI_RET wrapCmd_UKeyEx(const CmdCryptParam* crypt, const CmdSet_UKeyEx& command,
                              Bytes& frame);
    COSAPI_RET wrapCmd_UKeyBin(const CmdCryptParam* crypt, const CmdSet_UKeyBin& command,
                               Bytes& frame);

    COSAPI_RET unwrapCmd_SModule(const CmdCryptParam* crypt, const unsigned char* in,
                                 unsigned long len, CmdSet_SModule& reply);
    COSAPI_RET unwrapCmd_BinStream(const unsigned char* in, unsigned long len,
                                   CmdSet_BinStream& reply);
    COSAPI_RET unwrapCmd_SModuleBin(const unsigned char* in, unsigned long len,
                                    CmdSet_SModuleBin& reply);
    COSAPI_RET unwrapCmd_UKeyEx(const CmdCryptParam* crypt, const unsigned char* in,
                                unsigned long len, CmdSet_UKeyEx& reply);
    COSAPI_RET unwrapCmd_UKeyBin(const CmdCryptParam* crypt, const unsigned char* in,
                                 unsigned long len, CmdSet_UKeyBin& reply);
};

#endif
