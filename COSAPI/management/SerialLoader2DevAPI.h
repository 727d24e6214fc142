#ifndef COSAPI_MANAGEMENT_SERIALLOADER2DEVAPI_H
#define COSAPI_MANAGEMENT_SERIALLOADER2DEVAPI_H

#include "COSAPI/management/SerialLoaderDevAPI.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// The second-generation serial loaders. They take the plain image in enciphered chunks
// of 4,096 bytes (3DES-EDE3 under the family's chunk key, with block padding) and then
// its SHA-256 digest, and report their firmware version as text.
template <class Transport>
class SerialLoader2DevAPI : public SerialLoaderDevAPI<Transport> {
  public:
    static constexpr unsigned long kChunkSize = 4096;

    explicit SerialLoader2DevAPI(Transport* transport);

    // Firmware version text only.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    COSAPI_RET updateFPModuleCOS(void* dev, const _cosDeviceContext* ctx,
                                 const unsigned char* image, unsigned long length,
                                 COSAPI_ProgressCallback progress, void* user) override;

  private:
    // E0 02, the chunk's place (first, further, last), 00 00, the ciphertext length (two
    // bytes, low first) and the ciphertext.
    COSAPI_RET sendChunk(void* dev, const _cosDeviceContext* ctx, const unsigned char* key,
                         unsigned char place, const unsigned char* chunk, unsigned long size);
    COSAPI_RET sendDigest(void* dev, const _cosDeviceContext* ctx, const unsigned char* image,
                          unsigned long length);
};

// The 24-byte chunk key of the family.
COSAPI_RET serialLoaderChunkKey(unsigned char (&key)[24]);

#endif
