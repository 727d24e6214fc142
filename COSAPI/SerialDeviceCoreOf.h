#ifndef COSAPI_SERIALDEVICECOREOF_H
#define COSAPI_SERIALDEVICECOREOF_H

#include "COSAPI/CommonCore.h"

// The cores of the serial-line devices that offer one device API `Dev` over a plain
// transport of class `Transport` and nothing else: raw-access modules, lock modules
// and loaders. The instances are made in SerialDeviceCoreOf.cpp.
template <typename Transport, typename Dev>
class SerialDeviceCoreOf : public CommonCore {
  public:
    using CommonCore::CommonCore;
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
};

#endif
