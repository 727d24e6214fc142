#ifndef COSAPI_CORES_DEVICECOREOFIMPL_H
#define COSAPI_CORES_DEVICECOREOFIMPL_H

#include <type_traits>

#include "COSAPI/cores/CoreSupport.h"
#include "COSAPI/cores/DeviceCoreOf.h"
#include "COSAPI/cores/ModuleCheckSupport.h"

// The member definitions of DeviceCoreOf, for the files that instantiate cores: they
// need the complete API classes.

class BaseAPIEx_HIDKey;

namespace device_core {

// The class an entry of `APIs` builds.
template <typename API>
struct Built {
    using type = API;
};

template <typename API>
struct Built<WithCOSType<API>> {
    using type = API;
};

// The first of `APIs` whose class belongs to `Family`; void when none does.
template <typename Family, typename... APIs>
struct FirstOf {
    using type = void;
};

template <typename Family, typename API, typename... Rest>
struct FirstOf<Family, API, Rest...> {
    using type = std::conditional_t<std::is_base_of_v<Family, typename Built<API>::type>, API,
                                    typename FirstOf<Family, Rest...>::type>;
};

// A new object of the class `Listed` builds, over `transport` with the core's values or
// its COS type; a class that needs neither (an interface that only lets a connection be
// made) is built bare.
template <typename Listed, typename Transport, typename... Values>
typename Built<Listed>::type* make(Transport* transport, const std::tuple<Values...>& values,
                                   _COSAPI_COSTYPE type) {
    using Concrete = typename Built<Listed>::type;
    if constexpr (!std::is_same_v<Listed, Concrete>) {
        static_assert(sizeof...(Values) == 0, "a class built with the COS type takes no values");
        return new Concrete(transport, type);
    } else if constexpr (std::is_constructible_v<Concrete, Transport*, Values...>) {
        return std::apply([transport](const Values&... v) { return new Concrete(transport, v...); },
                          values);
    } else {
        static_assert(sizeof...(Values) == 0 && std::is_default_constructible_v<Concrete>,
                      "an API class the core cannot build");
        return new Concrete();
    }
}

}  // namespace device_core

template <typename Transport, typename... Values, typename... APIs>
template <typename Family>
COSAPI_RET DeviceCoreOf<Transport, CoreValues<Values...>, APIs...>::getFamily(Family** out) {
    using Listed = typename device_core::FirstOf<Family, APIs...>::type;
    if constexpr (std::is_void_v<Listed>) {
        return getNullAPI(out);
    } else {
        return Core_Get<Transport>(*this, out, [this](Transport* transport) -> Family* {
            return device_core::make<Listed>(transport, m_values, m_cosType);
        });
    }
}

template <typename Transport, typename... Values, typename... APIs>
COSAPI_RET DeviceCoreOf<Transport, CoreValues<Values...>, APIs...>::getUserBaseAPI(
    BaseAPIEx** out) {
    using Dev =
        typename device_core::Built<typename device_core::FirstOf<DevAPI, APIs...>::type>::type;
    // Only the HID key transport reads a report option; other transports whose
    // constructor takes a number (a delay) must not receive one.
    if constexpr (std::is_same_v<Transport, BaseAPIEx_HIDKey>) {
        if (m_reportOption.has_value()) {
            return Core_MakeTransportFor<Transport, Dev>(out, *m_reportOption);
        }
    }
    return Core_MakeTransportFor<Transport, Dev>(out);
}

// The thirteen getters differ only in their family.
#define DEVICE_CORE_GETTER(Family)                                                   \
    template <typename Transport, typename... Values, typename... APIs>              \
    COSAPI_RET DeviceCoreOf<Transport, CoreValues<Values...>, APIs...>::get##Family( \
        Family** out) {                                                              \
        return getFamily(out);                                                       \
    }

DEVICE_CORE_GETTER(EWalletAPI)
DEVICE_CORE_GETTER(FPAPI)
DEVICE_CORE_GETTER(AuthAPI)
DEVICE_CORE_GETTER(DevAPI)
DEVICE_CORE_GETTER(SKFAPI)
DEVICE_CORE_GETTER(DiskAPI)
DEVICE_CORE_GETTER(TestAPI)
DEVICE_CORE_GETTER(ReaderAPI)
DEVICE_CORE_GETTER(TQBNAPI)
DEVICE_CORE_GETTER(TaxAPI)
DEVICE_CORE_GETTER(PrinterAPI)
DEVICE_CORE_GETTER(QBTXAPI)
DEVICE_CORE_GETTER(SPIAPI)

#undef DEVICE_CORE_GETTER

#endif
