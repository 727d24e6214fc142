#ifndef COSAPI_KEYS_FPAPI_KEY_H
#define COSAPI_KEYS_FPAPI_KEY_H

#include "COSAPI/devices/HIDKeyFPAPI.h"

// The fingerprint key whose enrolment, match and deletion are started by short text
// commands; its templates are slots named by one byte, and it hands out sensor images.
class FPAPI_Key : public HIDKeyEnrolByList {
  public:
    static constexpr unsigned char kImageType = 3;
    static constexpr unsigned long kImageBlockSize = 3400;
    // Polls of one capture: a key that never stops waiting is given up on.
    static constexpr unsigned long kMaxCapturePolls = 10000;

    explicit FPAPI_Key(BaseAPIEx_HIDKey* transport) : HIDKeyEnrolByList(transport) {}

    COSAPI_RET verifyFP(void* device, const _cosDeviceContext* context,
                        const _COSAPI_VerifyFPMessage* message) override;
    COSAPI_RET getVerifyFPState(void* device, const _cosDeviceContext* context,
                                const _COSAPI_GetFPStatusParam* param,
                                _COSAPI_VerifyFPResult* results, unsigned long* count) override;
    COSAPI_RET abortFP(void* device, const _cosDeviceContext* context) override;
    COSAPI_RET getFPList(void* device, const _cosDeviceContext* context, _COSAPI_FPRecord* records,
                         unsigned long* count) override;
    COSAPI_RET deleteFP(void* device, const _cosDeviceContext* context,
                        const _COSAPI_FPRecord* records, unsigned long count) override;
    COSAPI_RET getSensorImage(void* device, const _cosDeviceContext* context, unsigned char type,
                              unsigned char* image, unsigned long* length) override;

  protected:
    KeyApdu enrollApdu() const override;

  private:
    // Starts the capture and polls until the key has the image; the block count in `blocks`.
    COSAPI_RET capture(void* device, const _cosDeviceContext* context, unsigned long* blocks);
    COSAPI_RET readImage(void* device, const _cosDeviceContext* context, unsigned long blocks,
                         unsigned char* image, unsigned long* length);
};

#endif
