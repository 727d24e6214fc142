#ifndef TOOLS_COMMON_TESTUTIL_DEVICESTEPS_H
#define TOOLS_COMMON_TESTUTIL_DEVICESTEPS_H

#include <cstddef>
#include <memory>

#include "COSAPI/COSAPI.h"

// The steps the tools' selection and opening functions are made of, for the helpers
// that select by other rules. Not for the procedures.
namespace trftools {

using Elements = std::unique_ptr<_COSAPI_ENUM_ELEMENT[]>;

// What one enumeration found.
struct Listing {
    Elements elements;
    unsigned long count = 0;
};

Elements allocateElements(unsigned long count);
// Enumerates up to `count` elements; ENUM_FAIL when that fails or finds nothing.
COSAPI_RET listDevices(unsigned long count, Listing* listing);
// Lists the candidates, lets the user choose one and copies it out; ENUM_FAIL for none.
COSAPI_RET selectCandidate(const _COSAPI_ENUM_ELEMENT* candidates, size_t found,
                           _COSAPI_ENUM_ELEMENT* element);

}  // namespace trftools

#endif
