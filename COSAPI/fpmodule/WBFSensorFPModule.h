#ifndef COSAPI_FPMODULE_WBFSENSORFPMODULE_H
#define COSAPI_FPMODULE_WBFSENSORFPMODULE_H

#include <cstdint>
#include <memory>

#include "COSAPI/api/FPAPI.h"
#include "COSAPI/fpmodule/ModuleLink.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/RecvParser_SModule.h"

// The sensor operations that every module without templates of its own offers, on a
// USB or a serial line: abort, calibration and raw sensor images, each one module
// command.
class WBFSensorFPModule : public FPAPI {
  public:
    // `frameImages`: image type 4 reads a captured frame.
    WBFSensorFPModule(BaseAPIEx_WBFKey* transport, bool frameImages);
    WBFSensorFPModule(BaseAPIEx_SerialFPModule* transport, bool frameImages);
    WBFSensorFPModule(std::unique_ptr<ModuleLink> link, bool frameImages);
    ~WBFSensorFPModule() override;
    WBFSensorFPModule(const WBFSensorFPModule&) = delete;
    WBFSensorFPModule& operator=(const WBFSensorFPModule&) = delete;

    COSAPI_RET abortFP(void* dev, const _cosDeviceContext* ctx) override;
    COSAPI_RET calibrateFP(void* dev, const _cosDeviceContext* ctx) override;
    COSAPI_RET getSensorImage(void* dev, const _cosDeviceContext* ctx, unsigned char type,
                              unsigned char* buffer, unsigned long* length) override;

  protected:
    static constexpr uint64_t kCaptureTimeout = 4000;  // milliseconds

    // BASEAPI_INVALID without a transport, RECVPARSER_INVALID without the ready marker.
    COSAPI_RET guard() const;
    // One command with the caller's context; the module status mapped. A reply that
    // cannot be the command's is RECEIVE_DATA_INVALID, and doubted.
    COSAPI_RET command(void* dev, const _cosDeviceContext* ctx, unsigned char cmd,
                       const unsigned char* data, unsigned long length, CmdSet_SModule& reply);
    // The same with a copy of the caller's context limited to `milliseconds`.
    COSAPI_RET limitedCommand(void* dev, const _cosDeviceContext* ctx, uint64_t milliseconds,
                              unsigned char cmd, const unsigned char* data, unsigned long length,
                              CmdSet_SModule& reply);
    // The checks of a read: transport, ready marker, then the length pointer.
    COSAPI_RET checkRead(const unsigned long* length) const;
    // A limited command whose reply data goes out by the library's length rule.
    COSAPI_RET readReply(void* dev, const _cosDeviceContext* ctx, uint64_t milliseconds,
                         unsigned char cmd, const unsigned char* data, unsigned long dataLength,
                         unsigned char* buffer, unsigned long* length);
    // Sends 0xF2 alone, whatever else an abort of the class does.
    COSAPI_RET sendAbort(void* dev, const _cosDeviceContext* ctx);

    std::unique_ptr<ModuleLink> m_link;
    RecvParser_SModule* m_readyMarker;

  private:
    bool m_frameImages;
};

#endif
