/*
 * Fits a transport with a step check that works over that same transport, the link class being
 * picked by the static type of the pointer passed in.
 */
#include "COSAPI/cores/ModuleCheckSupport.h"

#include <memory>

#include "COSAPI/fpmodule/ModuleStepCheck.h"
#include "COSAPI/protocol/BaseAPIEx_CorbyModule.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"

namespace {

// Link comes first so that a caller names it and leaves Transport to be deduced.
template <class Link, class Transport>
void installOver(Transport* transport) {
    // The link's ownership passes to the check and the check's to the transport, which must not be
    // null.
    transport->installStepCheck(
        std::make_unique<ModuleStepCheck>(std::make_unique<Link>(transport)));
}

}  // namespace

void Core_InstallModuleCheck(BaseAPIEx_WBFKey* transport) {
    installOver<WBFModuleLink>(transport);
}

void Core_InstallModuleCheck(BaseAPIEx_SerialFPModule* transport) {
    installOver<SerialModuleLink>(transport);
}

void Core_InstallModuleCheck(BaseAPIEx_HIDKey* transport) {
    installOver<HIDModuleLink>(transport);
}

void Core_InstallModuleCheck(BaseAPIEx_CorbyModule* transport) {
    installOver<CorbyModuleLink>(transport);
}
