#ifndef COSAPI_DISK_DISKDEVAPI_H
#define COSAPI_DISK_DISKDEVAPI_H

#include "COSAPI/api/DevAPI.h"
#include "COSAPI/disk/DiskExchange.h"

// The device interface that the fingerprint and secure disks share: what the disk
// reports about itself and external authentication, by which the host proves that it
// knows one of the two authentication keys. Bare sectors are read plain; the framed
// commands and the sectors the host writes travel under channel().
template <class Transport, class Param>
class DiskDevAPI : public DevAPI {
  public:
    static constexpr unsigned long kChallengeSize = 32;
    static constexpr unsigned long kAuthBlockSize = 64;
    static constexpr unsigned long kMaxAuthData = 511;

    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    // Reads `*length` challenge bytes; `*length` is not changed.
    // Closes the secure channel when it is open (whatever that answers), then the device.
    COSAPI_RET uninitdevice(void* dev, const _cosDeviceContext* ctx) override;
    COSAPI_RET getChallenge(void* dev, const _cosDeviceContext* ctx, unsigned char* challenge,
                            unsigned long* length) override;
    // Further argument: the key index (unsigned long), of which the low 8 bits count.
    COSAPI_RET externalAuth(void* dev, const _cosDeviceContext* ctx, ...) override;

    // The 64-byte block: a fresh nonce, then nonce XOR challenge enciphered under key
    // `keyIndex` (0 or 1). `*blockLength`: room in, 64 out.
    static COSAPI_RET generateAuthData(unsigned long keyIndex, const unsigned char* challenge,
                                       unsigned long challengeLength, unsigned char* block,
                                       unsigned long* blockLength);
    // Writes `data` (at most 511 bytes, zero-filled) as the authentication sector.
    COSAPI_RET innerExternalAuth(void* dev, const _cosDeviceContext* ctx, unsigned long keyIndex,
                                 const unsigned char* data, unsigned long length);

    // Disk commands. Further arguments of the variadic forms: none (clearCOS); data,
    // length (activate); offset, data, length (writeISO); offset, buffer, length
    // pointer (readISO).
    COSAPI_RET clearCOS(void* dev, const _cosDeviceContext* ctx, ...) override;
    COSAPI_RET activate(void* dev, const _cosDeviceContext* ctx, ...) override;
    COSAPI_RET writeISO(void* dev, const _cosDeviceContext* ctx, ...) override;
    COSAPI_RET readISO(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Sends the disk to its boot loader.
    COSAPI_RET diskToLoader(void* dev, const _cosDeviceContext* ctx);
    // At most 511 bytes.
    COSAPI_RET activate(void* dev, const _cosDeviceContext* ctx, const unsigned char* data,
                        unsigned long length);
    // `offset` must be sector-aligned.
    COSAPI_RET writeISO(void* dev, const _cosDeviceContext* ctx, unsigned long offset,
                        const unsigned char* data, unsigned long length);
    // Reads `*length` bytes from the sector holding `offset`; `*length` is not changed.
    // A null `buffer` reads without copying.
    COSAPI_RET readISO(void* dev, const _cosDeviceContext* ctx, unsigned long offset,
                       unsigned char* buffer, unsigned long* length);

  protected:
    // Framed 0x55: the disk formats itself and draws new keys.
    COSAPI_RET formatDisk(void* dev, const _cosDeviceContext* ctx);
    // The serial-number sector, plain; more than 507 bytes are cut.
    COSAPI_RET writeSerialSector(void* dev, const _cosDeviceContext* ctx,
                                 const unsigned char* serial, unsigned long length);

    explicit DiskDevAPI(Transport* transport) : m_link(transport) {}

    // The record the host's sectors and the framed commands travel under; null: plain.
    virtual const CmdCryptParam* channel() const = 0;

    // The whole external authentication with key `keyIndex`.
    COSAPI_RET authenticate(void* dev, const _cosDeviceContext* ctx, unsigned long keyIndex);
    // The fingerprint disks' secure channel: open (connect) or close (disconnect); the
    // connected flag follows it.
    COSAPI_RET connectThirdParty(void* dev, const _cosDeviceContext* ctx);
    COSAPI_RET disconnectThirdParty(void* dev, const _cosDeviceContext* ctx);
    // The first checks alone: nothing is sent.
    COSAPI_RET handshake(void* dev, const _cosDeviceContext* ctx);

    DiskExchange<Transport, Param> m_link;
    bool m_connected = false;

  private:
    COSAPI_RET readSerialNumber(void* dev, const _cosDeviceContext* ctx, _COSAPI_DevInfo& info);
    COSAPI_RET readVersionSector(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                                 _COSAPI_DevInfo& info);
    COSAPI_RET readVersionText(void* dev, const _cosDeviceContext* ctx, _COSAPI_DevInfo& info);
    COSAPI_RET readDiskText(void* dev, const _cosDeviceContext* ctx, _COSAPI_DevInfo& info);
};

extern template class DiskDevAPI<BaseAPIEx_VexoTR, ProtocalParam_Vexo>;
extern template class DiskDevAPI<BaseAPIEx_SafeDisk, ProtocalParam_SafeDisk>;

#endif
