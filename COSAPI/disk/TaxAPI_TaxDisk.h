#ifndef COSAPI_DISK_TAXAPI_TAXDISK_H
#define COSAPI_DISK_TAXAPI_TAXDISK_H

#include "COSAPI/api/TaxAPI.h"
#include "COSAPI/disk/DiskExchange.h"
#include "COSAPI/protocol/CmdSet_UKey.h"

// The tax-control disk's commands: one short APDU of class 0x80 each, framed in a
// sector under the transport's channel key, its status word mapped as a smart key's.
// Lc and Le are single bytes, so longer data is refused; reply data goes out only
// within the capacity the caller gives in the length.
class TaxAPI_TaxDisk : public TaxAPI {
  public:
    explicit TaxAPI_TaxDisk(BaseAPIEx_VexoTR* transport) : m_link(transport) {}

    COSAPI_RET getChallenge(void* dev, const _cosDeviceContext* ctx, unsigned char* challenge,
                            unsigned long length) override;
    COSAPI_RET initKey(void* dev, const _cosDeviceContext* ctx, unsigned char* key,
                       unsigned long length) override;
    COSAPI_RET readProtectPubKey(void* dev, const _cosDeviceContext* ctx, unsigned char* key,
                                 unsigned long* length) override;
    COSAPI_RET exportKeys(void* dev, const _cosDeviceContext* ctx, unsigned char index,
                          unsigned char* key, unsigned long* length) override;
    COSAPI_RET internalAuth(void* dev, const _cosDeviceContext* ctx, const unsigned char* data,
                            unsigned long dataLength, unsigned char* reply,
                            unsigned long* replyLength) override;
    COSAPI_RET openDiskOnline(void* dev, const _cosDeviceContext* ctx, const unsigned char* data,
                              unsigned long dataLength, unsigned char* reply,
                              unsigned long* replyLength) override;
    COSAPI_RET openDiskOffline(void* dev, const _cosDeviceContext* ctx, const unsigned char* data,
                               unsigned long dataLength, unsigned char* reply,
                               unsigned long* replyLength) override;
    COSAPI_RET externalAuth(void* dev, const _cosDeviceContext* ctx, unsigned char type,
                            const unsigned char* data, unsigned long dataLength,
                            const unsigned char* authData, unsigned long authLength) override;
    COSAPI_RET getAuthState(void* dev, const _cosDeviceContext* ctx, unsigned int which,
                            unsigned int* state) override;
    COSAPI_RET clearAuthState(void* dev, const _cosDeviceContext* ctx) override;
    COSAPI_RET setWorkMode(void* dev, const _cosDeviceContext* ctx, unsigned char mode) override;
    COSAPI_RET getWorkMode(void* dev, const _cosDeviceContext* ctx, unsigned char* mode) override;

  protected:
    // One composed APDU and its reply; the status word as a library status.
    COSAPI_RET exchange(void* dev, const _cosDeviceContext* ctx, const CmdSet_UKey& request,
                        CmdSet_UKey& reply) const;
    // A command with Le `le` and no data.
    COSAPI_RET leCommand(void* dev, const _cosDeviceContext* ctx, unsigned char ins,
                         unsigned char p1, unsigned long le, CmdSet_UKey& reply) const;
    // A command with data and all of its reply data to `out` (capacity in `*outLength`).
    COSAPI_RET dataCommand(void* dev, const _cosDeviceContext* ctx, unsigned char ins,
                           const unsigned char* data, unsigned long dataLength, unsigned char* out,
                           unsigned long* outLength) const;
    // A key read with P1 `p1` and Le 00, its reply data to `key`.
    COSAPI_RET keyRead(void* dev, const _cosDeviceContext* ctx, unsigned char ins, unsigned char p1,
                       unsigned char* key, unsigned long* length) const;

    VexoTRExchange m_link;
};

#endif
