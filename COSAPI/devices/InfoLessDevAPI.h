#ifndef COSAPI_DEVICES_INFOLESSDEVAPI_H
#define COSAPI_DEVICES_INFOLESSDEVAPI_H

#include <cstdarg>

#include "COSAPI/api/DevAPI.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

// The device interface of families that publish no information field and keep their
// connection set-up to the transport's own.
template <class Transport>
class InfoLessDevAPI : public DevAPI {
  public:
    ~InfoLessDevAPI() override = default;
    InfoLessDevAPI(const InfoLessDevAPI&) = delete;
    InfoLessDevAPI& operator=(const InfoLessDevAPI&) = delete;

    // Writes 0; a null output is ARGUMENTBAD.
    COSAPI_RET getSupportedDevInfo(unsigned int* mask) override {
        return wbf_module::storeMask(mask, 0);
    }
    // NOT_SUPPORTED whatever is asked; a family that answers from its published fields
    // uses answerInfo.
    COSAPI_RET getDeviceInfo(void*, const _cosDeviceContext*, unsigned int,
                             _COSAPI_DevInfo*) override {
        return cosret::NOT_SUPPORTED;
    }
    COSAPI_RET initdevice(void*, const _cosDeviceContext*, const unsigned char* name,
                          unsigned long length) override {
        if (m_baseAPI == nullptr) {
            return cosret::BASEAPI_INVALID;
        }
        return m_baseAPI->initCommunicateMutex(name, length);
    }

  protected:
    explicit InfoLessDevAPI(Transport* transport) : m_baseAPI(transport) {}

    // Nothing is read from the device: a request within the published fields is
    // answered at once, any other with NOT_SUPPORTED.
    COSAPI_RET answerInfo(unsigned int flags, const _COSAPI_DevInfo* info) {
        if (info == nullptr) {
            return cosret::ARGUMENTBAD;
        }
        return checkSupportedDevInfo(flags);
    }

    // The raw pass-through of the further arguments (command, length, reply, reply
    // length): the bytes go out as a byte stream and the reply comes back whole.
    template <class Param>
    COSAPI_RET passThrough(void* dev, const _cosDeviceContext* ctx, va_list args) {
        return wbf_module::passThroughStream<Param>(m_baseAPI, dev, ctx, args);
    }

    Transport* m_baseAPI;
};

#endif
