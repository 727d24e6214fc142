#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_USBMOCKSPI_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_USBMOCKSPI_H

#include "COSAPI/protocol/CmdProtocal.h"
#include "COSAPI/protocol/CmdSet_Simplest.h"
#include "COSAPI/protocol/ProtocalParam.h"

// Per-command record of the USB-to-SPI bridge; the framing reads nothing from it.
class ProtocalParam_USBMockSPI : public ProtocalParam {};

// The one-byte commands of the USB-to-SPI bridge: the command byte, then the data
// length and the data (write form) or the expected reply length (read form), lengths
// two bytes high first; the answer is a status byte and its data.
class CmdProtocal_USBMockSPI : public CmdProtocal {
  public:
    ~CmdProtocal_USBMockSPI() override = default;

    // A length beyond the two bytes that carry it is ARGUMENTBAD.
    COSAPI_RET wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                       unsigned char* out, unsigned long* len) override;
    // An answer of the status byte alone leaves the set's data length as it was.
    COSAPI_RET unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const unsigned char* in,
                         unsigned long len, CmdSet* reply) override;
};

#endif
