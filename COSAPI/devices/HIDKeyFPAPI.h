#ifndef COSAPI_KEYS_HIDKEYFPAPI_H
#define COSAPI_KEYS_HIDKEYFPAPI_H

#include <memory>

#include "COSAPI/api/FPAPI.h"
#include "COSAPI/devices/KeyApdu.h"
#include "COSAPI/devices/KeyRecords.h"
#include "COSAPI/protocol/RecvParser_SKF.h"

class BaseAPIEx_HIDKey;

// The instructions the fingerprint keys of the HID transport share, under class byte kCla.
namespace hid_key_fp {
inline constexpr unsigned char kCla = 0xFE;
inline constexpr unsigned char kInsEnroll = 0x71;
inline constexpr unsigned char kInsVerify = 0x72;
inline constexpr unsigned char kInsDelete = 0x73;
inline constexpr unsigned char kInsState = 0x75;
inline constexpr unsigned char kInsList = 0x76;
// P1 of the listing: every template.
inline constexpr unsigned char kListAll = 0x80;
}  // namespace hid_key_fp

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
    // FE 76 80 00: the key's templates.
    static KeyApdu listApdu() { return fe(hid_key_fp::kInsList, hid_key_fp::kListAll, 0, true); }
    // Member checks with the lists.
    COSAPI_RET listCheck() const;

    // Lists the key into the enrolment's before- or after-list.
    COSAPI_RET listInto(void* device, const _cosDeviceContext* context, bool after);

    EnrolLists m_lists;
};

#endif
