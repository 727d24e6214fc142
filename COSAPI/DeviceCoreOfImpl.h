#ifndef COSAPI_DEVICECOREOFIMPL_H
#define COSAPI_DEVICECOREOFIMPL_H

#include <type_traits>

#include "COSAPI/CoreSupport.h"
#include "COSAPI/DeviceCoreOf.h"

// The member definitions of DeviceCoreOf, for the files that instantiate cores: they
// need the complete API classes.

namespace device_core {

// The first of `APIs` that belongs to `Family`; void when none does.
template <typename Family, typename... APIs>
struct FirstOf {
    using type = void;
};

template <typename Family, typename API, typename... Rest>
struct FirstOf<Family, API, Rest...> {
    using type = std::conditional_t<std::is_base_of_v<Family, API>, API,
                                    typename FirstOf<Family, Rest...>::type>;
};

// A new `Concrete` over `transport` with the core's values; a class that needs neither
// (an interface that only lets a connection be made) is built bare.
template <typename Concrete, typename Transport, typename... Values>
Concrete* make(Transport* transport, const std::tuple<Values...>& values) {
    if constexpr (std::is_constructible_v<Concrete, Transport*, Values...>) {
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
    using Concrete = typename device_core::FirstOf<Family, APIs...>::type;
    if constexpr (std::is_void_v<Concrete>) {
        return getNullAPI(out);
    } else {
        return Core_Get<Transport>(*this, out, [this](Transport* transport) -> Family* {
            return device_core::make<Concrete>(transport, m_values);
        });
    }
}

template <typename Transport, typename... Values, typename... APIs>
COSAPI_RET DeviceCoreOf<Transport, CoreValues<Values...>, APIs...>::getUserBaseAPI(
    BaseAPIEx** out) {
    return Core_MakeTransport<Transport>(out);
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
