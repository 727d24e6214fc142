#ifndef COSAPI_DEVICES_DEVAPI_HIDFIDO_H
#define COSAPI_DEVICES_DEVAPI_HIDFIDO_H

#include "COSAPI/devices/HIDKeyDevAPI.h"

// Device interface of the HID FIDO keys: the caller's frames pass through. A frame is
// the channel identifier (4 bytes), the command byte, the payload length (2 bytes,
// high first) and the payload; the transport reports carry the channel identifier as
// their prefix and the command byte as their channel byte, and the reply comes back
// rebuilt as a frame of the same layout.
class DevAPI_HIDFido : public HIDKeyDevAPI {
  public:
    static constexpr unsigned long kHeaderSize = 7;

    explicit DevAPI_HIDFido(BaseAPIEx_HIDKey* transport);
    ~DevAPI_HIDFido() override = default;

    // Always NOT_SUPPORTED.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    // Further arguments: frame, length, reply frame, reply length.
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;
    // The same after the command-set type, which must be the byte stream (2).
    COSAPI_RET sendCommandEx(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                             ...) override;
    // A frame shorter than its header is ARGUMENTBAD; a reply frame that does not fit
    // `*outLength` is BUFFER_TOO_SMALL, and a null `out` asks for its length.
    COSAPI_RET sendFrame(void* dev, const _cosDeviceContext* ctx, const unsigned char* frame,
                         unsigned long length, unsigned char* out, unsigned long* outLength);
};

#endif
