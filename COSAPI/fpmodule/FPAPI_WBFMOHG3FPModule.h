#ifndef COSAPI_FPMODULE_FPAPI_WBFMOHG3FPMODULE_H
#define COSAPI_FPMODULE_FPAPI_WBFMOHG3FPMODULE_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "COSAPI/fpmodule/WBFCaptureFPModule.h"

class LocalStorage_MOH;
class LocalStorage_BMP;
struct MOHRecord;
struct _verify_info_;

// Where a host-matching module keeps its files; tests point them elsewhere.
struct MOHStorageRoots {
    std::string templates = "/etc/trfingers/com.vantorisk.tr560/";
    std::string images = "/var/lib/veriva-authentication/modes/tr560/";
    std::string algorithm = "/etc/trfingeralg/";
};

// Fingerprint operations of a module that only captures: every captured frame is
// normalised, logged as an enciphered image and handed to the host algorithm, which
// enrols and matches; templates live in one enciphered file per slot. The algorithm
// keeps one state per process, so one object at a time may enrol or verify.
class FPAPI_WBFMOHG3FPModule : public WBFCaptureFPModule {
  public:
    FPAPI_WBFMOHG3FPModule(BaseAPIEx_WBFKey* transport, const char* sensorName, uint32_t sensorId,
                           uint64_t enrollCount, uint64_t rawWidth, uint64_t rawHeight,
                           uint64_t cropWidth, uint64_t cropHeight, uint64_t scaledWidth,
                           uint64_t scaledHeight, uint8_t rotate, uint8_t rescale, uint8_t crop,
                           const MOHStorageRoots& roots = MOHStorageRoots());
    // The same over another line.
    FPAPI_WBFMOHG3FPModule(std::unique_ptr<ModuleLink> link, const char* sensorName,
                           uint32_t sensorId, uint64_t enrollCount, uint64_t rawWidth,
                           uint64_t rawHeight, uint64_t cropWidth, uint64_t cropHeight,
                           uint64_t scaledWidth, uint64_t scaledHeight, uint8_t rotate,
                           uint8_t rescale, uint8_t crop, const MOHStorageRoots& roots);
    ~FPAPI_WBFMOHG3FPModule() override;

    COSAPI_RET enrollFP(void* dev, const _cosDeviceContext* ctx,
                        const _COSAPI_EnrollFPMessage* message) override;
    COSAPI_RET getEnrollFPState(void* dev, const _cosDeviceContext* ctx,
                                const _COSAPI_GetFPStatusParam* param,
                                _COSAPI_FPRecord* record) override;
    using FPAPI::verifyFP;
    COSAPI_RET verifyFP(void* dev, const _cosDeviceContext* ctx,
                        const _COSAPI_VerifyFPMessage* message) override;
    COSAPI_RET getVerifyFPState(void* dev, const _cosDeviceContext* ctx,
                                const _COSAPI_GetFPStatusParam* param,
                                _COSAPI_VerifyFPResult* result, unsigned long* count) override;
    COSAPI_RET abortFP(void* dev, const _cosDeviceContext* ctx) override;
    COSAPI_RET getFPList(void* dev, const _cosDeviceContext* ctx, _COSAPI_FPRecord* records,
                         unsigned long* count) override;
    COSAPI_RET deleteFP(void* dev, const _cosDeviceContext* ctx, const _COSAPI_FPRecord* records,
                        unsigned long count) override;

  protected:
    // The decision-data file of the sensor below the algorithm root.
    virtual std::string decisionDataPath() const;
    const std::string& algorithmRoot() const { return m_algorithmRoot; }

  private:
    using Image = std::vector<unsigned char>;

    // Algorithm session.
    COSAPI_RET init_algorithm(bool withEnrollContext);
    void uninit_algorithm(bool save);
    COSAPI_RET readDecisionData();
    COSAPI_RET writeDecisionData() const;

    // Tells the module to wait for a finger (0x20), as enrolment and verification begin.
    COSAPI_RET startCapture(void* dev, const _cosDeviceContext* ctx);
    // Captures one frame (0x21) into a working image of the pre-processed size.
    COSAPI_RET captureImage(void* dev, const _cosDeviceContext* ctx, Image& image);
    // Crops, transposes and rescales as configured and logs the result.
    COSAPI_RET preProcessImage(bool enroll, Image& image);
    // The abort that ends an operation: the caller's context limited to 4 s.
    void abortLimited(void* dev, const _cosDeviceContext* ctx);

    COSAPI_RET enrollOneImage(void* dev, const _cosDeviceContext* ctx, _COSAPI_FPRecord* record);
    COSAPI_RET storeEnrolledTemplate(void* dev, const _cosDeviceContext* ctx,
                                     _COSAPI_FPRecord* record);

    COSAPI_RET buildCandidates(const _COSAPI_VerifyFPMessage& message);
    void freeCandidates();
    COSAPI_RET verifyOneImage(void* dev, const _cosDeviceContext* ctx,
                              _COSAPI_VerifyFPResult* result, unsigned long* count);
    // Matches the extracted probe of `request` against one stored slot; a match fills
    // the next result while there is room, writes back a learned template and counts.
    COSAPI_RET matchCandidate(const _COSAPI_FPRecord& candidate, const _verify_info_& request,
                              _COSAPI_VerifyFPResult* result, unsigned long capacity,
                              unsigned long* matches);
    // A stored template that cannot be read or loaded matches nothing; the others
    // still do. Logged once per slot.
    COSAPI_RET skipCandidate(const _COSAPI_FPRecord& candidate, COSAPI_RET status);
    COSAPI_RET takeMatch(const _COSAPI_FPRecord& candidate, const MOHRecord* stored,
                         const _verify_info_& info, _COSAPI_VerifyFPResult* result,
                         unsigned long capacity, unsigned long* matches);

    bool m_algorithmStarted = false;
    bool m_leftoversRemoved = false;  // of a decision-data write that was killed
    void* m_enrollContext = nullptr;
    std::vector<unsigned char> m_decisionData;

    std::string m_sensorName;
    uint32_t m_sensorId;
    uint64_t m_enrollCount;
    uint64_t m_rawWidth;
    uint64_t m_rawHeight;
    uint64_t m_cropWidth;
    uint64_t m_cropHeight;
    uint64_t m_scaledWidth;
    uint64_t m_scaledHeight;
    uint8_t m_rotate;
    uint8_t m_rescale;
    uint8_t m_crop;

    uint64_t m_enrollSlot = 0;
    std::vector<_COSAPI_FPRecord> m_candidates;
    bool m_seenWaiting = false;
    std::set<uint64_t> m_skippedSlots;

    std::string m_algorithmRoot;
    LocalStorage_MOH* m_templates;
    LocalStorage_BMP* m_enrollImages;
    LocalStorage_BMP* m_verifyImages;
};

#endif
