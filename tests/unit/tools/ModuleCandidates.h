#ifndef TESTS_UNIT_TOOLS_MODULECANDIDATES_H
#define TESTS_UNIT_TOOLS_MODULECANDIDATES_H

#include <cstdint>
#include <vector>

#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tools/common/TestUtil.h"

namespace toolstest {

// USB module elements the USB kind offers, in enumeration order.
inline std::vector<_COSAPI_ENUM_ELEMENT> usbCandidates() {
    std::vector<_COSAPI_ENUM_ELEMENT> kept;
    for (const _COSAPI_ENUM_ELEMENT& element : cosapitest::enumerate()) {
        if (trftools::isSerialCOSType(element.nCOSType) != cosret::OK &&
            trftools::isFPModuleCOSType(element.nCOSType) == cosret::OK) {
            kept.push_back(element);
        }
    }
    return kept;
}

// The last index the USB kind's dialogue gives `type`; -1 when it is not offered.
inline int64_t usbCandidateIndex(_COSAPI_COSTYPE type) {
    const std::vector<_COSAPI_ENUM_ELEMENT> kept = usbCandidates();
    int64_t found = -1;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].nCOSType == type) {
            found = static_cast<int64_t>(i);
        }
    }
    return found;
}

}  // namespace toolstest

#endif
