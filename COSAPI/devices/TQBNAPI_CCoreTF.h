#ifndef COSAPI_DEVICES_TQBNAPI_CCORETF_H
#define COSAPI_DEVICES_TQBNAPI_CCORETF_H

#include <memory>

#include "COSAPI/api/TQBNAPI.h"
#include "COSAPI/devices/KeyApdu.h"
#include "COSAPI/protocol/ProtocolBytes.h"
#include "COSAPI/protocol/RecvParser_SKF.h"

class BaseAPIEx_CCore;

// The bank key store of the CCore TF card: extended APDUs with CLA 0x80; long data move
// in pieces of 4,000 bytes. Null length pointers and outputs are ARGUMENTBAD, and data
// or certificates too long for their 2-byte announcement are refused, before anything
// is sent. Multi-piece operations leave the output untouched on failure.
class TQBNAPI_CCoreTF : public TQBNAPI {
  public:
    explicit TQBNAPI_CCoreTF(BaseAPIEx_CCore* transport);
    ~TQBNAPI_CCoreTF() override = default;
    TQBNAPI_CCoreTF(const TQBNAPI_CCoreTF&) = delete;
    TQBNAPI_CCoreTF& operator=(const TQBNAPI_CCoreTF&) = delete;

    COSAPI_RET getKeyID(void* dev, const _cosDeviceContext* ctx, unsigned int slot,
                        unsigned char* out, unsigned int* length) override;
    COSAPI_RET keyLoaded(void* dev, const _cosDeviceContext* ctx, unsigned int slot,
                         unsigned char* out) override;
    COSAPI_RET genKeyPair(void* dev, const _cosDeviceContext* ctx, unsigned int slot,
                          unsigned int algorithm, unsigned int bits) override;
    COSAPI_RET exportPubKey(void* dev, const _cosDeviceContext* ctx, unsigned int slot,
                            unsigned char* out, unsigned int* length) override;
    COSAPI_RET importMainKey(void* dev, const _cosDeviceContext* ctx, const unsigned char* keyId,
                             const unsigned char* blob, unsigned int blobLength,
                             unsigned int keyLength, unsigned int p2) override;
    COSAPI_RET importWorkKey(void* dev, const _cosDeviceContext* ctx, const unsigned char* keyId,
                             const unsigned char* key, unsigned int keyLength,
                             unsigned int secondLength, unsigned int p2, unsigned char byteA,
                             unsigned char byteB) override;
    COSAPI_RET encryptWithWorkKey(void* dev, const _cosDeviceContext* ctx,
                                  const unsigned char* data, unsigned int dataLength,
                                  const unsigned char* keyId, unsigned char* out,
                                  unsigned int* length) override;
    COSAPI_RET decryptWithWorkKey(void* dev, const _cosDeviceContext* ctx,
                                  const unsigned char* data, unsigned int dataLength,
                                  const unsigned char* keyId, unsigned char* out,
                                  unsigned int* length) override;
    // All four destroying commands are sent; the first failure is reported.
    COSAPI_RET destroySEKey(void* dev, const _cosDeviceContext* ctx) override;
    COSAPI_RET whoAmI(void* dev, const _cosDeviceContext* ctx, unsigned char* out,
                      unsigned int* length) override;
    COSAPI_RET getFlashID(void* dev, const _cosDeviceContext* ctx, unsigned char* out,
                          unsigned int* length) override;
    COSAPI_RET writeCert(void* dev, const _cosDeviceContext* ctx, unsigned int certId,
                         const unsigned char* cert, unsigned int length) override;
    COSAPI_RET deleteCert(void* dev, const _cosDeviceContext* ctx, unsigned int certId) override;
    COSAPI_RET readCert(void* dev, const _cosDeviceContext* ctx, unsigned int certId,
                        unsigned char* out, unsigned int* length) override;
    COSAPI_RET getFreeSpaceSize(void* dev, const _cosDeviceContext* ctx,
                                unsigned int* size) override;
    COSAPI_RET deleteAllCerts(void* dev, const _cosDeviceContext* ctx) override;

  protected:
    BaseAPIEx_CCore* m_baseAPI;
    std::unique_ptr<RecvParser_SKF> m_parser;

  private:
    // Transport and reply parser present.
    COSAPI_RET memberCheck() const;
    // The member check, then ARGUMENTBAD when `bad`.
    COSAPI_RET argumentCheck(bool bad) const;
    // A key-pair slot of 1 to 3.
    static bool badSlot(unsigned int slot) { return slot < 1 || slot > 3; }
    // One exchange and its status word mapped; `reply` may be null.
    COSAPI_RET command(void* dev, const _cosDeviceContext* ctx, const KeyApdu& apdu,
                       KeyReply* reply);
    // A data-less command whose reply data are wanted; a null `output` (where they would
    // go) is ARGUMENTBAD and sends nothing.
    COSAPI_RET readData(void* dev, const _cosDeviceContext* ctx, unsigned char ins,
                        unsigned char p1, const void* output, KeyReply* reply);
    // Sends `data` in pieces with P1 1 or 2; the piece replies are appended to `collected`
    // when it is given.
    COSAPI_RET sendPieces(void* dev, const _cosDeviceContext* ctx, unsigned char ins,
                          const unsigned char* data, unsigned int length,
                          protocol::Bytes* collected);
    COSAPI_RET workKeyCipher(void* dev, const _cosDeviceContext* ctx, unsigned char ins,
                             const unsigned char* data, unsigned int dataLength,
                             const unsigned char* keyId, unsigned char* out, unsigned int* length);
    COSAPI_RET readCertPieces(void* dev, const _cosDeviceContext* ctx, unsigned int total,
                              protocol::Bytes& cert);
    COSAPI_RET deleteCerts(void* dev, const _cosDeviceContext* ctx, unsigned int certId, bool all);
};

#endif
