#ifndef COSAPI_KEYS_SKFKEYFPAPI_H
#define COSAPI_KEYS_SKFKEYFPAPI_H

#include <memory>
#include <vector>

#include "COSAPI/api/FPAPI.h"
#include "COSAPI/devices/KeyApdu.h"
#include "COSAPI/devices/KeyRecords.h"
#include "COSAPI/protocol/RecvParser_SKF.h"

// The fingerprint operations of the SKF keys that enrol and match on their own and
// name each finger by a slot byte they choose. The key does not say which slot an
// enrolment took, so the fingers are listed when it starts and when it completes, and
// the new one is the difference. Each kind of key connection supplies the exchange.
class SKFKeyFPAPI : public FPAPI {
  public:
    static constexpr unsigned long kUserIDLength = 32;

    ~SKFKeyFPAPI() override;
    SKFKeyFPAPI(const SKFKeyFPAPI&) = delete;
    SKFKeyFPAPI& operator=(const SKFKeyFPAPI&) = delete;

    COSAPI_RET enrollFP(void* device, const _cosDeviceContext* context,
                        const _COSAPI_EnrollFPMessage* message) override;
    COSAPI_RET getEnrollFPState(void* device, const _cosDeviceContext* context,
                                const _COSAPI_GetFPStatusParam* param,
                                _COSAPI_FPRecord* out) override;
    COSAPI_RET verifyFP(void* device, const _cosDeviceContext* context,
                        const _COSAPI_VerifyFPMessage* message) override;
    COSAPI_RET verifyFP(void* device, const _cosDeviceContext* context,
                        unsigned short slot) override;
    COSAPI_RET getVerifyFPState(void* device, const _cosDeviceContext* context,
                                const _COSAPI_GetFPStatusParam* param,
                                _COSAPI_VerifyFPResult* results, unsigned long* count) override;
    COSAPI_RET abortFP(void* device, const _cosDeviceContext* context) override;
    COSAPI_RET calibrateFP(void* device, const _cosDeviceContext* context) override;
    COSAPI_RET getFPList(void* device, const _cosDeviceContext* context, _COSAPI_FPRecord* records,
                         unsigned long* count) override;
    COSAPI_RET deleteFP(void* device, const _cosDeviceContext* context,
                        const _COSAPI_FPRecord* records, unsigned long count) override;

    // The key's 32-byte user identifier; the slot does not go into the command.
    COSAPI_RET getUserID(void* device, const _cosDeviceContext* context, unsigned long slot,
                         unsigned char* out);

  protected:
    SKFKeyFPAPI();

    // The transport, null without one.
    virtual const void* transport() const = 0;
    // One exchange; `withChannel` passes the transport's current channel parameter.
    // Returns the compose or transport result.
    virtual COSAPI_RET exchange(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                                bool withChannel, KeyReply* reply) = 0;
    // The command written, no reply read; a transport that cannot: NOT_SUPPORTED.
    virtual COSAPI_RET output(void*, const _cosDeviceContext*, const KeyApdu&, bool) {
        return cosret::NOT_SUPPORTED;
    }
    // The key's next message read, nothing written; a transport that cannot: NOT_SUPPORTED.
    virtual COSAPI_RET input(void*, const _cosDeviceContext*, bool, KeyReply*) {
        return cosret::NOT_SUPPORTED;
    }
    // The answer to `apdu`, whose exchange gave up waiting for it: the command is sent
    // again. The keys with workers (the serial and USB keys) read on for it instead: their
    // transports count the replies they owe, and the one owed is read, nothing sent.
    virtual COSAPI_RET readOn(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                              bool withChannel, KeyReply* reply) {
        return exchange(device, context, apdu, withChannel, reply);
    }
    // Whether this key's own commands pass the transport's current channel parameter.
    virtual bool commandsUseChannel() const { return false; }
    // Whether the listing turns a caller's data record into the user identifier.
    virtual bool listKeepsDataRecords() const { return false; }
    // The fingerprint state exchange of a state call: the transport's result; the status
    // word is the caller's to map.
    virtual COSAPI_RET readState(void* device, const _cosDeviceContext* context, bool forVerify,
                                 KeyReply* reply);

    // The state exchange and its state byte mapped into `state`.
    COSAPI_RET pollState(void* device, const _cosDeviceContext* context, bool forVerify,
                         COSAPI_RET* state);
    // Transport, reply parser and lists present.
    COSAPI_RET memberCheck() const;
    // An exchange whose status word is mapped as well.
    COSAPI_RET command(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                       bool withChannel, KeyReply* reply);
    // The member check, then one of the key's own commands whose reply holds nothing wanted.
    COSAPI_RET checkedCommand(void* device, const _cosDeviceContext* context, const KeyApdu& apdu);
    // 80 F5 00 00 or 80 F5 01 00.
    static KeyApdu stateApdu(unsigned char p1);
    static KeyApdu enrollApdu();
    static KeyApdu cancelApdu();
    static KeyApdu verifyApdu(unsigned short slot, unsigned char* data, bool withSlot);
    // The state byte of a state reply mapped; a reply without data is RECEIVE_DATA_INVALID.
    static COSAPI_RET stateOf(const KeyReply& reply, COSAPI_RET* state);
    // After a completed enrolment: lists the key again and hands out the new finger.
    COSAPI_RET handOutNewFinger(void* device, const _cosDeviceContext* context,
                                _COSAPI_FPRecord* out);
    // Matched slots into the caller's results, with the size-query and capacity rules.
    COSAPI_RET fillResults(void* device, const _cosDeviceContext* context,
                           const std::vector<unsigned short>& slots,
                           _COSAPI_VerifyFPResult* results, unsigned long* count);
    // The record becomes the user identifier as a data record.
    COSAPI_RET fillDataRecord(void* device, const _cosDeviceContext* context, unsigned long slot,
                              _COSAPI_FPRecord* record);

    // Lists the key into the enrolment's before- or after-list.
    COSAPI_RET listInto(void* device, const _cosDeviceContext* context, bool after);

    std::unique_ptr<RecvParser_SKF> m_parser;
    EnrolLists m_lists;
};

#endif
