#ifndef COSAPI_PROTOCOL_BASEAPIEX_USBMOCKSPI_H
#define COSAPI_PROTOCOL_BASEAPIEX_USBMOCKSPI_H

#include "COSAPI/protocol/BaseAPIEx.h"
#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_USBMockSPI.h"

// The transport of the USB-to-SPI bridge of a sensor module's test set-up. The bridge
// is driven in halves: each command written with sendOutput, each answer read with
// sendInput. No channel encryption, no lock.
class BaseAPIEx_USBMockSPI : public BaseAPIEx {
  public:
    BaseAPIEx_USBMockSPI();
    ~BaseAPIEx_USBMockSPI() override;
    BaseAPIEx_USBMockSPI(const BaseAPIEx_USBMockSPI&) = delete;
    BaseAPIEx_USBMockSPI& operator=(const BaseAPIEx_USBMockSPI&) = delete;

    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* context,
                          const CmdCryptParam* crypt, const CmdControlParam* control,
                          ProtocalParam_USBMockSPI* param, const CmdSet* command);
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* context, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_USBMockSPI* param,
                         CmdSet* reply);
    // Always NOT_SUPPORTED.
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* context,
                           const CmdCryptParam* crypt, const CmdControlParam* control,
                           ProtocalParam_USBMockSPI* param, const CmdSet* command, CmdSet* reply);
};

#endif
