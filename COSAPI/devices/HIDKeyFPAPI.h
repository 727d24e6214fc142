#ifndef COSAPI_KEYS_HIDKEYFPAPI_H
#define COSAPI_KEYS_HIDKEYFPAPI_H

#include <memory>

#include "COSAPI/api/FPAPI.h"
#include "COSAPI/devices/KeyApdu.h"
#include "COSAPI/devices/KeyRecords.h"
#include "COSAPI/protocol/RecvParser_SKF.h"

class BaseAPIEx_HIDKey;

// Fingerprint interfaces of keys on the HID transport that speak extended APDUs.
class HIDKeyFPAPI : public FPAPI {
  public:
    ~HIDKeyFPAPI() override = default;
    HIDKeyFPAPI(const HIDKeyFPAPI&) = delete;
    HIDKeyFPAPI& operator=(const HIDKeyFPAPI&) = delete;

  protected:
    explicit HIDKeyFPAPI(BaseAPIEx_HIDKey* transport);

    // Transport and reply parser present.
    COSAPI_RET memberCheck() const;
    // One exchange with its status word mapped. `withChannel` passes the transport's
    // current channel parameter; `skfChannel` frames on the SKF keys' report channel.
    COSAPI_RET command(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                       bool withChannel, KeyReply* reply, bool skfChannel = false);
    // The member check, then a command whose reply holds nothing wanted.
    COSAPI_RET checkedCommand(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                              bool withChannel, bool skfChannel = false);

    BaseAPIEx_HIDKey* m_baseAPI;
    std::unique_ptr<RecvParser_SKF> m_parser;
};

// Keys that, like the SKF keys, do not say which slot an enrolment took: the templates
// are listed when it starts and when it completes, and the new one is the result.
class HIDKeyEnrolByList : public HIDKeyFPAPI {
  public:
    COSAPI_RET enrollFP(void* device, const _cosDeviceContext* context,
                        const _COSAPI_EnrollFPMessage* message) override;
    COSAPI_RET getEnrollFPState(void* device, const _cosDeviceContext* context,
                                const _COSAPI_GetFPStatusParam* param,
                                _COSAPI_FPRecord* out) override;
    COSAPI_RET calibrateFP(void*, const _cosDeviceContext*) override {
        return cosret::NOT_SUPPORTED;
    }

  protected:
    explicit HIDKeyEnrolByList(BaseAPIEx_HIDKey* transport);

    // The command that starts an enrolment.
    virtual KeyApdu enrollApdu() const = 0;
    // FE 75 00 00 with Le `le`, its state byte mapped into `state`.
    COSAPI_RET readState(void* device, const _cosDeviceContext* context, unsigned long le,
                         COSAPI_RET* state);
    static KeyApdu fe(unsigned char ins, unsigned char p1, unsigned long le, bool readsData);
    // Member checks with the lists.
    COSAPI_RET listCheck() const;

    // Lists the key into the enrolment's before- or after-list.
    COSAPI_RET listInto(void* device, const _cosDeviceContext* context, bool after);

    EnrolLists m_lists;
};

#endif
