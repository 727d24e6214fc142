#ifndef COSAPI_DEVICES_AUTHAPI_CCORETF_H
#define COSAPI_DEVICES_AUTHAPI_CCORETF_H

#include <memory>

#include "COSAPI/api/AuthAPI.h"
#include "COSAPI/devices/KeyApdu.h"
#include "COSAPI/protocol/RecvParser_SKF.h"

class BaseAPIEx_CCore;

// PINs of the CCore TF card: one extended APDU each, CLA 0x80. The PIN type is taken
// and not used: the card keeps one PIN. A bad PIN argument answers RECVPARSER_INVALID,
// the code the card's callers already know for it.
class AuthAPI_CCoreTF : public AuthAPI {
  public:
    explicit AuthAPI_CCoreTF(BaseAPIEx_CCore* transport);
    ~AuthAPI_CCoreTF() override = default;
    AuthAPI_CCoreTF(const AuthAPI_CCoreTF&) = delete;
    AuthAPI_CCoreTF& operator=(const AuthAPI_CCoreTF&) = delete;

    COSAPI_RET initPIN(void* dev, const _cosDeviceContext* ctx, unsigned char type,
                       const unsigned char* pin, unsigned long length) override;
    COSAPI_RET verifyPIN(void* dev, const _cosDeviceContext* ctx, unsigned char type,
                         const unsigned char* pin, unsigned long length) override;
    COSAPI_RET changePIN(void* dev, const _cosDeviceContext* ctx, unsigned char type,
                         const unsigned char* oldPin, unsigned long oldLength,
                         const unsigned char* newPin, unsigned long newLength) override;
    // A null output is ARGUMENTBAD, before anything is sent.
    COSAPI_RET getRetryCount(void* dev, const _cosDeviceContext* ctx, unsigned char type,
                             unsigned long* count) override;
    // A null output is ARGUMENTBAD, before anything is sent.
    COSAPI_RET getPINInitState(void* dev, const _cosDeviceContext* ctx, unsigned char type,
                               unsigned char* state) override;
    COSAPI_RET clearPINState(void* dev, const _cosDeviceContext* ctx, unsigned char type) override;

  protected:
    BaseAPIEx_CCore* m_baseAPI;
    std::unique_ptr<RecvParser_SKF> m_parser;

  private:
    // Transport and reply parser present.
    COSAPI_RET memberCheck() const;
    // The member check, then a PIN of 1 to 32 bytes.
    COSAPI_RET pinCheck(const unsigned char* pin, unsigned long length) const;
    // One exchange and its status word mapped; `reply` may be null.
    COSAPI_RET command(void* dev, const _cosDeviceContext* ctx, const KeyApdu& apdu,
                       KeyReply* reply);
    // Reads the one data byte that `ins` answers with.
    COSAPI_RET readByte(void* dev, const _cosDeviceContext* ctx, unsigned char ins,
                        unsigned char* value);
};

#endif
