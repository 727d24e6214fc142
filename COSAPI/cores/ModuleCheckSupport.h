#ifndef COSAPI_CORES_MODULECHECKSUPPORT_H
#define COSAPI_CORES_MODULECHECKSUPPORT_H

#include <type_traits>
#include <utility>

#include "COSAPI/api/DevAPI.h"
#include "COSAPI/cores/CoreSupport.h"
#include "COSAPI/protocol/SteppedLink.h"

class BaseAPIEx_CorbyModule;
class BaseAPIEx_HIDKey;
class BaseAPIEx_SerialFPModule;
class BaseAPIEx_WBFKey;

// Which cores install the module command set's step check (ModuleStepCheck) on their
// transport, whatever line the module sits on: those whose device API `Dev` has the
// module sign a digest (it offers signWithSM2), since such a module answers the check's
// command, and whose transport keeps its replies in step.
template <class Dev>
inline constexpr bool kSignsOnModule =
    !std::is_same_v<decltype(&Dev::signWithSM2), decltype(&DevAPI::signWithSM2)>;

// The check installed on the transport of a module line.
void Core_InstallModuleCheck(BaseAPIEx_WBFKey* transport);
void Core_InstallModuleCheck(BaseAPIEx_SerialFPModule* transport);
void Core_InstallModuleCheck(BaseAPIEx_HIDKey* transport);
void Core_InstallModuleCheck(BaseAPIEx_CorbyModule* transport);

// Installs the check on `transport` when the rule above holds for `Dev` (void: the core
// builds no device API).
template <class Dev, class Transport>
void Core_InstallModuleCheckFor(Transport* transport) {
    if constexpr (!std::is_void_v<Dev> && std::is_base_of_v<protocol::SteppedLink, Transport>) {
        if constexpr (kSignsOnModule<Dev>) {
            Core_InstallModuleCheck(transport);
        }
    }
}

// A new `Transport` built from `args`, with the check when the rule holds for `Dev`.
template <class Transport, class Dev, class... Args>
COSAPI_RET Core_MakeTransportFor(BaseAPIEx** out, Args&&... args) {
    const COSAPI_RET ret = Core_MakeTransport<Transport>(out, std::forward<Args>(args)...);
    if (ret == cosret::OK) {
        Core_InstallModuleCheckFor<Dev>(static_cast<Transport*>(*out));
    }
    return ret;
}

#endif
