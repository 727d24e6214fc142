/*
 * Holds the bodies of the serial module getters, apart from the class header so that only the
 * sources that use them need the transport's full definition.
 */
#ifndef COSAPI_SERIALMODULECORESUPPORT_H
#define COSAPI_SERIALMODULECORESUPPORT_H

#include <utility>

#include "COSAPI/CoreSupport.h"
#include "COSAPI/SerialModuleCoreOf.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"

template <typename API, typename Make>
COSAPI_RET SerialModuleCoreBase::getOver(API** out, Make&& make) {
    return Core_Get<BaseAPIEx_SerialFPModule>(*this, out, std::forward<Make>(make));
}

template <typename Concrete, typename API>
COSAPI_RET SerialModuleCoreBase::getNew(API** out) {
    return Core_GetNew<Concrete, BaseAPIEx_SerialFPModule>(*this, out);
}

#endif
