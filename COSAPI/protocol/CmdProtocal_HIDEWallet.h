#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_HIDEWALLET_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_HIDEWALLET_H

#include "COSAPI/protocol/CmdProtocal.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_UKey.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/CmdSet_UKeyEx_LittleEndian.h"

// The frames of the HID e-wallet: APDUs and byte streams, each as an AES-256-CBC block
// once a channel key is agreed (the little-endian APDUs always in plain). The block
// holds the data's length (2 bytes, high first), the data and p filler bytes of value p
// up to the next multiple of 16.
class CmdProtocal_HIDEWallet : public CmdProtocal {
  public:
    // Bytes of the key and IV a channel record carries.
    static constexpr unsigned long kKeyBufferSize = 128;

    ~CmdProtocal_HIDEWallet() override = default;

    COSAPI_RET wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                       unsigned char* out, unsigned long* len) override;
    COSAPI_RET unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const unsigned char* in,
                         unsigned long len, CmdSet* reply) override;

    // The block of `length` (1 to 65,535) data bytes under the 32-byte key and 16-byte IV;
    // a null `out` asks for its size.
    static COSAPI_RET encryptData(const unsigned char* key, const unsigned char* iv,
                                  const unsigned char* data, unsigned long length,
                                  unsigned char* out, unsigned long* outLength);
    // The data of a block; `out` must hold the whole block (a null `out` asks for that).
    // A length or filler that does not fit (as under a wrong key) is RECEIVE_DATA_INVALID.
    static COSAPI_RET decryptData(const unsigned char* key, const unsigned char* iv,
                                  const unsigned char* data, unsigned long length,
                                  unsigned char* out, unsigned long* outLength);
};

#endif
