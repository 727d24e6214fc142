/*
 * Turns command sets into frames for USB fingerprint modules and turns received frames back into
 * replies. The two public overrides take a set by its base class, and each of the nine set classes
 * has a private pair of routines, one for each direction. The wrapping routines build their frame
 * in a growable byte container, while the public entry writes to the caller's buffer and length.
 * The class declares no data members of its own, so settings arrive with each call through `crypt`
 * and `param`.
 */
#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_WBFKEY_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_WBFKEY_H

#include "COSAPI/protocol/CmdProtocal.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_LockModule.h"
#include "COSAPI/protocol/CmdSet_LockModuleBin.h"
#include "COSAPI/protocol/CmdSet_PureBinStream.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/CmdSet_SModuleBin.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/CmdSet_UKeyEx2.h"
#include "COSAPI/protocol/CmdSet_UartUKeyEx.h"
#include "COSAPI/protocol/ProtocalParam_WBFKey.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// The frame of the USB fingerprint modules and their loaders: a prefix
// ("VNRK", 0xC0), a 2-byte payload length and the payload; module packets
// inside carry a CRC-16 and optionally an SM4-CBC body. Lock-module packets and
// pure streams travel without the prefix. `param` must be a ProtocalParam_WBFKey.
class CmdProtocal_WBFKey : public CmdProtocal {
  public:
    ~CmdProtocal_WBFKey() override = default;

    // The private routines want the concrete set class, so the class behind `command` has to be
    // settled before one of them can run. The set is const here: wrapping cannot alter it.
    COSAPI_RET wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                       unsigned char* out, unsigned long* len) override;
    // A set's kind is fixed when it is constructed, so the caller decides how the frame is read by
    // the class of `reply` it passes. A set on which resetInData has not run owns no buffer, and
    // storeInData then keeps only the reply's length.
    COSAPI_RET unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const unsigned char* in,
                         unsigned long len, CmdSet* reply) override;

    // CRC-16/KERMIT, as the frames carry it.
    static unsigned short crc16_calc(const unsigned char* data, unsigned long len);

  private:
    using Bytes = protocol::Bytes;
    using Param = ProtocalParam_WBFKey;

    // Only this routine and the UART key one receive `crypt`, as do their unwrapping partners; the
    // other set classes have no access to the encryption settings.
    COSAPI_RET wrapCmd_SModule(const CmdCryptParam* crypt, const Param* param,
                               const CmdSet_SModule& command, Bytes& frame);
    COSAPI_RET wrapCmd_UartUKeyEx(const CmdCryptParam* crypt, const Param* param,
                                  const CmdSet_UartUKeyEx& command, Bytes& frame);
    COSAPI_RET wrapCmd_SModuleBin(const Param* param, const CmdSet_SModuleBin& command,
                                  Bytes& frame);
    COSAPI_RET wrapCmd_UKeyEx(const Param* param, const CmdSet_UKeyEx& command, Bytes& frame);
    // Kept apart from the UKeyEx routine because the APDU layout differs: a data length of 16 is
    // 00 00 10 with the marker and 00 10 without it.
    COSAPI_RET wrapCmd_UKeyEx2(const Param* param, const CmdSet_UKeyEx2& command, Bytes& frame);
    COSAPI_RET wrapCmd_BinStream(const Param* param, const CmdSet_BinStream& command, Bytes& frame);
    // Takes no `param`, and neither do the two lock-module routines below, so the framing's
    // settings cannot influence these three.
    COSAPI_RET wrapCmd_PureBinStream(const CmdSet_PureBinStream& command, Bytes& frame);
    COSAPI_RET wrapCmd_LockModule(const CmdSet_LockModule& command, Bytes& frame);
    COSAPI_RET wrapCmd_LockModuleBin(const CmdSet_LockModuleBin& command, Bytes& frame);

    COSAPI_RET unwrapCmd_SModule(const CmdCryptParam* crypt, const Param* param,
                                 const unsigned char* in, unsigned long len, CmdSet_SModule& reply);
    COSAPI_RET unwrapCmd_UartUKeyEx(const CmdCryptParam* crypt, const Param* param,
                                    const unsigned char* in, unsigned long len,
                                    CmdSet_UartUKeyEx& reply);
    COSAPI_RET unwrapCmd_SModuleBin(const Param* param, const unsigned char* in, unsigned long len,
                                    CmdSet_SModuleBin& reply);
    COSAPI_RET unwrapCmd_UKeyEx(const Param* param, const unsigned char* in, unsigned long len,
                                CmdSet_UKeyEx& reply);
    COSAPI_RET unwrapCmd_UKeyEx2(const Param* param, const unsigned char* in, unsigned long len,
                                 CmdSet_UKeyEx2& reply);
    COSAPI_RET unwrapCmd_BinStream(const Param* param, const unsigned char* in, unsigned long len,
                                   CmdSet_BinStream& reply);
    // Like its wrapping partner it gets no `param`: only the bytes and their length are there to
    // work from.
    COSAPI_RET unwrapCmd_PureBinStream(const unsigned char* in, unsigned long len,
                                       CmdSet_PureBinStream& reply);
    COSAPI_RET unwrapCmd_LockModule(const unsigned char* in, unsigned long len,
                                    CmdSet_LockModule& reply);
    COSAPI_RET unwrapCmd_LockModuleBin(const unsigned char* in, unsigned long len,
                                       CmdSet_LockModuleBin& reply);
};

#endif
