#ifndef COSAPI_DISK_FPAPI_FPDISKVRKO_H
#define COSAPI_DISK_FPAPI_FPDISKVRKO_H

#include "COSAPI/disk/FPAPI_VexoDisk.h"

// The VRKO fingerprint disk's fingers (also the tax-control disk's): the caller names
// the slot of an enrolment, and a finished enrolment reports that slot.
class FPAPI_FPDiskVRKO : public FPAPI_VexoDisk {
  public:
    explicit FPAPI_FPDiskVRKO(BaseAPIEx_VexoTR* transport) : FPAPI_VexoDisk(transport) {}

    COSAPI_RET enrollFP(void* dev, const _cosDeviceContext* ctx,
                        const _COSAPI_EnrollFPMessage* message) override;
    COSAPI_RET getEnrollFPState(void* dev, const _cosDeviceContext* ctx,
                                const _COSAPI_GetFPStatusParam* param,
                                _COSAPI_FPRecord* record) override;

  private:
    // Slot 0 until the first enrolment names one.
    uint64_t m_enrollSlot = 0;
};

#endif
