/*
 * Creates a USB module transport, sets its interrupt wait and optional step check, and stores it
 * in the caller's pointer last, so a null pointer is refused before anything is allocated.
 */
#include "COSAPI/cores/WBFCoreSupport.h"

#include "COSAPI/fpmodule/ModuleStepCheck.h"

COSAPI_RET WBFCore_MakeTransport(BaseAPIEx** out, unsigned long delay, bool waitInterrupt,
                                 bool stepCheck) {
    if (out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    auto* transport = new BaseAPIEx_WBFKey(delay);
    transport->set_wait_interrupt_before_input(waitInterrupt);
    if (stepCheck) {
        transport->setStepCheck(
            std::make_unique<ModuleStepCheck>(std::make_unique<WBFModuleLink>(transport)));
    }
    *out = transport;
    return cosret::OK;
}
