#ifndef COSAPI_MANAGEMENT_DEVAPI_SERIALG742LOADER_H
#define COSAPI_MANAGEMENT_DEVAPI_SERIALG742LOADER_H

#include "COSAPI/management/SerialLoaderDevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_SerialKXD.h"

// The G742 loader. It speaks text lines on the connection's transport (the download
// file, the line speed, raw pass-through) and module commands on a module transport
// of its own over the same device handle (version, update state, the update).
class DevAPI_SerialG742Loader : public SerialLoaderDevAPI<BaseAPIEx_SerialKXD> {
  public:
    static constexpr unsigned int kBaudRate = 115200;

    explicit DevAPI_SerialG742Loader(BaseAPIEx_SerialKXD* transport);

    // COS version only; the loader is asked also when no flag is given.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    // Further arguments: file, length, progress, user value.
    COSAPI_RET downloadCOS(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Only 115,200 baud; the parameter bytes are not used.
    COSAPI_RET switchSerialParameter(void* dev, const _cosDeviceContext* ctx, unsigned int baud,
                                     unsigned char, unsigned char, unsigned char,
                                     unsigned char) override;
    // Further arguments: command, length, reply, reply length; a byte stream.
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;

    // Records: six bytes not sent, n (2 bytes, high first), the module command, n - 1 data
    // bytes and two bytes not sent. The records the loader already holds are skipped.
    COSAPI_RET updateFPModuleCOS(void* dev, const _cosDeviceContext* ctx,
                                 const unsigned char* image, unsigned long length,
                                 COSAPI_ProgressCallback progress, void* user) override;
    // A file of "U", command text and line feed per line.
    COSAPI_RET downloadCOSFile(void* dev, const _cosDeviceContext* ctx, const unsigned char* file,
                               unsigned long length, COSAPI_ProgressCallback progress, void* user);

  private:
    // The number of records the loader already holds.
    COSAPI_RET recordsHeld(void* dev, const _cosDeviceContext* ctx, unsigned long& held);

    BaseAPIEx_SerialFPModule m_module;
};

#endif
