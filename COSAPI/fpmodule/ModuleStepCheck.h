#ifndef COSAPI_FPMODULE_MODULESTEPCHECK_H
#define COSAPI_FPMODULE_MODULESTEPCHECK_H

#include <memory>

#include "COSAPI/fpmodule/ModuleLink.h"
#include "COSAPI/management/WBFFamilySignature.h"
#include "COSAPI/protocol/ReplyStep.h"

// The step check of the module command set, on whatever line the module sits: the module
// signs a challenge the host drew for this one check (0xB4) with the family's key, and
// only a signature that verifies over that challenge answers it. It travels under the
// link's channel key, as the family's other channel commands do. For the families whose
// device API signs on the module: their module answers 0xB4.
class ModuleStepCheck : public protocol::StepCheck {
  public:
    explicit ModuleStepCheck(std::unique_ptr<ModuleLink> link);

    COSAPI_RET write(void* device, const _cosDeviceContext* ctx) override;
    // A reply that came but cannot be read under the link's framing and key is read past
    // like any other that is not the check's.
    COSAPI_RET read(void* device, const _cosDeviceContext* ctx, uint64_t waitMs,
                    bool* answered) override;

  private:
    std::unique_ptr<ModuleLink> m_link;
    unsigned char m_challenge[wbf_family::kChallengeSize] = {};
    bool m_written = false;
};

#endif
