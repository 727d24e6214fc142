#include "COSAPI/cores/WBFCoreSupport.h"

COSAPI_RET WBFCore_MakeTransport(BaseAPIEx** out, unsigned long delay, bool waitInterrupt) {
    if (out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    auto* transport = new BaseAPIEx_WBFKey(delay);
    transport->set_wait_interrupt_before_input(waitInterrupt);
    *out = transport;
    return cosret::OK;
}
