#ifndef COSAPI_MANAGEMENT_DEVAPI_SERIALSIMPLE_H
#define COSAPI_MANAGEMENT_DEVAPI_SERIALSIMPLE_H

#include "COSAPI/api/DevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_SerialSimple.h"

// A serial device that only passes bytes through: no information, raw commands only.
class DevAPI_SerialSimple : public DevAPI {
  public:
    explicit DevAPI_SerialSimple(BaseAPIEx_SerialSimple* baseAPI) : m_baseAPI(baseAPI) {}

    COSAPI_RET getSupportedDevInfo(unsigned int*) override { return cosret::NOT_SUPPORTED; }
    COSAPI_RET getDeviceInfo(void*, const _cosDeviceContext*, unsigned int,
                             _COSAPI_DevInfo*) override {
        return cosret::NOT_SUPPORTED;
    }
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long length) override;
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;
    COSAPI_RET sendCommandEx(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                             ...) override;

    // The bytes out as one stream; as many reply bytes back as the line gives, up to the
    // transport's 102,400.
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, const unsigned char* command,
                           unsigned long length, unsigned char* reply, unsigned long* replyLength);
    // Type 2 only: the bytes out as one stream, then exactly *replyLength reply bytes
    // asked for (at most 102,400).
    COSAPI_RET sendCommandEx(void* dev, const _cosDeviceContext* ctx, _COSAPI_CMDSET_TYPE type,
                             const unsigned char* command, unsigned long length,
                             unsigned char* reply, unsigned long* replyLength);

  private:
    BaseAPIEx_SerialSimple* m_baseAPI;
};

#endif
