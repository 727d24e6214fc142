#include <cstring>

#include "COSAPI/COSFactory.h"
#include "fuzz/harness/ScriptedTarget.h"

namespace fuzzing {

namespace {

// Long enough for an emulated module to answer; a scripted one answers at once.
constexpr uint64_t kReplyTimeout = 500;

}  // namespace

Session::Session(DeviceIoHandle* device, Bytes settings, std::function<bool()> repliesLeft)
    : m_device(device), m_settings(std::move(settings)), m_repliesLeft(std::move(repliesLeft)) {
    m_context.timeoutEnabled = 1;
    m_context.timeout = kReplyTimeout;
    // Product line 1 at firmware level 16 with an identification outside the JQ3
    // variants: every capability the families ask about.
    const unsigned char version[4] = {1, 0, 0, 16};
    unsigned char identification[16];
    std::memset(identification, '9', sizeof(identification));
    m_features.setFeatures(USB_MOC_TR560, version, sizeof(version), identification,
                           sizeof(identification));
}

Session::~Session() {
    for (COSInstance* instance : m_instances) {
        COSFactory::releaseCOSInstance(instance);
    }
}

COSInstance* Session::open(_COSAPI_COSTYPE type, bool features) {
    COSInstance* instance = nullptr;
    if (m_device == nullptr ||
        COSFactory::getCOSInstance(m_device, type, &instance) != cosret::OK ||
        instance == nullptr) {
        return nullptr;
    }
    m_instances.push_back(instance);
    BaseAPIEx_WBFKey* transport = transportOf(instance);
    if (features && transport != nullptr) {
        transport->m_feature = &m_features;
    }
    return instance;
}

BaseAPIEx_WBFKey* Session::transportOf(COSInstance* instance) {
    return instance == nullptr ? nullptr : dynamic_cast<BaseAPIEx_WBFKey*>(instance->m_baseAPI);
}

}  // namespace fuzzing
