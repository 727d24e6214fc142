/*
 * Declares a key class that starts enrolments and matches, lists templates by identifier and
 * transfers enrolment data, templates and images. Callers start a match with verifyFP and then
 * repeat getVerifyFPState, which hands out the identifiers once the match is done. The private
 * helpers hold the work that public methods share, so a change in one of them reaches each method
 * built on it.
 */
#ifndef COSAPI_KEYS_FPAPI_MODULEKEY_H
#define COSAPI_KEYS_FPAPI_MODULEKEY_H

#include <vector>

#include "COSAPI/devices/HIDKeyFPAPI.h"

// The fingerprint module key: templates are named by 32-byte identifiers, and it
// exports and imports enrolment data and templates.
class FPAPI_ModuleKey : public HIDKeyEnrolByList {
  public:
    // This is both the step by which a reply is cut and the length given to each record that is
    // filled.
    static constexpr unsigned long kIdentifierLength = 32;
    // The one image type getSensorImage accepts; others get NOT_SUPPORTED.
    static constexpr unsigned char kImageType = 1;
    // The command data's length field has 16 bits.
    static constexpr unsigned long kMaxImportLength = 65535;

    explicit FPAPI_ModuleKey(BaseAPIEx_HIDKey* transport) : HIDKeyEnrolByList(transport) {}

    COSAPI_RET verifyFP(void* device, const _cosDeviceContext* context,
                        const _COSAPI_VerifyFPMessage* message) override;
    // A null `results` asks for the number of matches; `param` is ignored.
    COSAPI_RET getVerifyFPState(void* device, const _cosDeviceContext* context,
                                const _COSAPI_GetFPStatusParam* param,
                                _COSAPI_VerifyFPResult* results, unsigned long* count) override;
    COSAPI_RET abortFP(void* device, const _cosDeviceContext* context) override;
    COSAPI_RET getFPList(void* device, const _cosDeviceContext* context, _COSAPI_FPRecord* records,
                         unsigned long* count) override;
    // Takes either null `records` or exactly one index record, whose slot must not exceed
    // kHighestDeletableSlot.
    COSAPI_RET deleteFP(void* device, const _cosDeviceContext* context,
                        const _COSAPI_FPRecord* records, unsigned long count) override;
    // `length` must not be null here or in getEnrollFPModule; otherwise ARGUMENTBAD comes back
    // before anything is sent.
    COSAPI_RET getEnrollFPData(void* device, const _cosDeviceContext* context,
                               unsigned char* buffer, unsigned long* length) override;
    COSAPI_RET getEnrollFPModule(void* device, const _cosDeviceContext* context,
                                 unsigned char* buffer, unsigned long* length) override;
    // Null `data` is refused with ARGUMENTBAD, in importFPModule as well.
    COSAPI_RET importFPData(void* device, const _cosDeviceContext* context,
                            const unsigned char* data, unsigned long length) override;
    COSAPI_RET importFPModule(void* device, const _cosDeviceContext* context,
                              const unsigned char* data, unsigned long length) override;
    COSAPI_RET enrollImage(void* device, const _cosDeviceContext* context) override;
    // With a null `image` the blocks are read only to store their total size in `length`.
    COSAPI_RET getSensorImage(void* device, const _cosDeviceContext* context, unsigned char type,
                              unsigned char* image, unsigned long* length) override;

  protected:
    KeyApdu enrollApdu() const override;

  private:
    // Reads the identifiers that `apdu` returns, one per whole 32 bytes.
    COSAPI_RET readIdentifiers(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                               std::vector<protocol::Bytes>* ids);
    // Hands identifiers out into the caller's records under the size-query and capacity
    // rules; `recordAt(i)` is the i-th record.
    template <class RecordAt>
    static COSAPI_RET handOut(const std::vector<protocol::Bytes>& ids, bool query,
                              unsigned long* count, RecordAt recordAt);
    // `ins` chooses what is exported; the checks and the copying are the same for both.
    COSAPI_RET readData(void* device, const _cosDeviceContext* context, unsigned char ins,
                        unsigned char* buffer, unsigned long* length);
    // `ins` tells the key whether `data` are enrolment data or a template.
    COSAPI_RET import(void* device, const _cosDeviceContext* context, unsigned char ins,
                      const unsigned char* data, unsigned long length);
};

#endif
