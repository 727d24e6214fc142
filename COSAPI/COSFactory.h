#ifndef COSAPI_COSFACTORY_H
#define COSAPI_COSFACTORY_H

#include "COSAPI/COSAPI_COSType.h"
#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

class CommonCore;
class COSInstance;

// Turns a COS type into the objects of a connection, and translates between COS
// types and the I/O layer's device types. Keeps no state.
class COSFactory {
  public:
    // Creates the core of `type`; the caller owns it. `*out` is untouched on failure.
    static COSAPI_RET getCommonCore(_COSAPI_COSTYPE type, CommonCore** out);
    // Builds the transport and API objects of `type` into a new instance that the
    // caller owns; `*out` is null on failure, with everything built so far freed.
    static COSAPI_RET getCOSInstance(void* device, _COSAPI_COSTYPE type, COSInstance** out);
    // Deletes the instance with its transport and API objects; null is accepted.
    static COSAPI_RET releaseCOSInstance(COSInstance* instance);
    // The COS types of a device type in enumeration order. `*count` is the room of
    // `list` on entry (read only when `list` is given) and the list's length on return;
    // too little room gives BUFFER_TOO_SMALL and writes nothing into `list`.
    static COSAPI_RET cosTypesFromDevType(_DEV_DEVTYPE devType, _COSAPI_COSTYPE* list,
                                          unsigned long* count);
    static COSAPI_RET devTypeFromCOSType(_COSAPI_COSTYPE type, _DEV_DEVTYPE* out);
};

#endif
