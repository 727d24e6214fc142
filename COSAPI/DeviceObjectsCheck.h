#ifndef COSAPI_DEVICEOBJECTSCHECK_H
#define COSAPI_DEVICEOBJECTSCHECK_H

#include "COSAPI/COSAPI_Ret.h"

namespace cosret {

// The first check of a device API call: its transport, then its reply parser (a pointer
// or an owning pointer).
template <class Transport, class Parser>
COSAPI_RET checkObjects(const Transport* transport, const Parser& parser) {
    if (transport == nullptr) {
        return BASEAPI_INVALID;
    }
    return parser ? OK : RECVPARSER_INVALID;
}

}  // namespace cosret

#endif
