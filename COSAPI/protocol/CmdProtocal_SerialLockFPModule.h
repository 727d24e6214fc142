/*
 * Declares the lock module's protocol as one public pair, wrapCmd and unwrapCmd, over a private
 * pair of routines for each of four set types. The class adds no data members, so a call depends
 * only on its arguments. A new set type needs a wrap and an unwrap routine here and an entry in
 * both routine tables.
 */
#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_SERIALLOCKFPMODULE_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_SERIALLOCKFPMODULE_H

#include "COSAPI/protocol/CmdProtocal.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_LockModule.h"
#include "COSAPI/protocol/CmdSet_LockModuleBin.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/ProtocalParam_Serial.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// The frame of the fingerprint lock modules on a serial line: the lock-module packet
// (header EF 01, address, identifier, length, content, 16-bit sum), and module
// commands in a packet of the same shape with a CRC-16. Nothing is encrypted.
class CmdProtocal_SerialLockFPModule : public CmdProtocal {
  public:
    ~CmdProtocal_SerialLockFPModule() override = default;

    COSAPI_RET getSyncByteLen(unsigned long* len) override;
    COSAPI_RET checkSyncBytes(const unsigned char* data, unsigned long len) override;
    COSAPI_RET wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                       unsigned char* out, unsigned long* len) override;
    COSAPI_RET unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const unsigned char* in,
                         unsigned long len, CmdSet* reply) override;

  private:
    using Bytes = protocol::Bytes;

    // The wrap routines append to or fill a frame buffer owned by the caller; they never see the
    // output pointer or its length, which wrapSet handles.
    COSAPI_RET wrapCmd_LockModule(const CmdSet_LockModule& command, Bytes& frame);
    COSAPI_RET wrapCmd_BinStream(const CmdSet_BinStream& command, Bytes& frame);
    COSAPI_RET wrapCmd_LockModuleBin(const CmdSet_LockModuleBin& command, Bytes& frame);
    COSAPI_RET wrapCmd_SModule(const CmdSet_SModule& command, Bytes& frame);

    // The unwrap routines expect a non-null input, which unwrapCmd has tested before it
    // dispatches.
    COSAPI_RET unwrapCmd_LockModule(const unsigned char* in, unsigned long len,
                                    CmdSet_LockModule& reply);
    COSAPI_RET unwrapCmd_BinStream(const unsigned char* in, unsigned long len,
                                   CmdSet_BinStream& reply);
    COSAPI_RET unwrapCmd_LockModuleBin(const unsigned char* in, unsigned long len,
                                       CmdSet_LockModuleBin& reply);
    COSAPI_RET unwrapCmd_SModule(const unsigned char* in, unsigned long len, CmdSet_SModule& reply);
};

#endif
