#ifndef COSAPI_DEVICES_SPIAPI_WBFFPMODULE_H
#define COSAPI_DEVICES_SPIAPI_WBFFPMODULE_H

#include "COSAPI/api/SPIAPI.h"
#include "COSAPI/protocol/BaseAPIEx_USBMockSPI.h"
#include "COSAPI/protocol/CmdSet_Simplest.h"

// A fingerprint sensor driven directly through the USB-to-SPI bridge. Line switches are
// written without an answer; transfers write a command and read the bridge's answer in
// a second transfer, so callers must not interleave commands on one connection.
class SPIAPI_WBFFPModule : public SPIAPI {
  public:
    explicit SPIAPI_WBFFPModule(BaseAPIEx_USBMockSPI* baseAPI) : m_baseAPI(baseAPI) {}
    ~SPIAPI_WBFFPModule() override = default;

    COSAPI_RET sensorSetReset(void* dev, const _cosDeviceContext* ctx,
                              unsigned char level) override;
    COSAPI_RET setCS(void* dev, const _cosDeviceContext* ctx, unsigned char level) override;
    COSAPI_RET spiWrite(void* dev, const _cosDeviceContext* ctx, const unsigned char* data,
                        unsigned long length) override;
    // Asks for the caller's length (also for a size query) and hands out what the bridge
    // read by the size rule.
    COSAPI_RET spiRead(void* dev, const _cosDeviceContext* ctx, unsigned char* buffer,
                       unsigned long* length) override;
    COSAPI_RET getIntLevel(void* dev, const _cosDeviceContext* ctx, unsigned char* level) override;

  private:
    // Writes a bare line command; the bridge does not answer it.
    COSAPI_RET switchLine(void* dev, const _cosDeviceContext* ctx, unsigned char command);
    COSAPI_RET write(void* dev, const _cosDeviceContext* ctx, const CmdSet_Simplest& command);
    // Writes `command`, reads the answer into `reply` and maps its status.
    COSAPI_RET exchange(void* dev, const _cosDeviceContext* ctx, const CmdSet_Simplest& command,
                        CmdSet_Simplest& reply);

    BaseAPIEx_USBMockSPI* m_baseAPI;
};

#endif
