// Prints, for every COS type that the factory gives a core, the classes of that core
// and of the instance built on it, one line per type: the type, the core's class as
// the compiler names it (mangled; several core names may stand for one class), then
// transport, fingerprint API and device API ("-" for none, all three "-" when no
// instance can be built). scripts/family-table turns these lines into the family table
// of the library's README.
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "COSAPI/COSFactory.h"
#include "COSAPI/COSInstance.h"
#include "COSAPI/CommonCore.h"
#include "COSAPI/api/DevAPI.h"
#include "COSAPI/api/FPAPI.h"
#include "COSAPI/protocol/BaseAPIEx.h"

namespace {

constexpr uint32_t kLastType = 0xFF;

template <class T>
std::string classOf(const T* object) {
    if (object == nullptr) {
        return "-";
    }
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*object).name(), nullptr, nullptr, &status);
    std::string text = status == 0 ? name : typeid(*object).name();
    std::free(name);
    return text;
}

// The instance's classes of a type that has a core.
std::string instanceClasses(_COSAPI_COSTYPE type) {
    COSInstance* instance = nullptr;
    if (COSFactory::getCOSInstance(nullptr, type, &instance) != cosret::OK || instance == nullptr) {
        return "- - -";
    }
    std::string text = classOf(instance->m_baseAPI) + " " + classOf(instance->m_fpAPI) + " " +
                       classOf(instance->m_devAPI);
    COSFactory::releaseCOSInstance(instance);
    return text;
}

}  // namespace

int main() {
    for (uint32_t value = 0; value <= kLastType; ++value) {
        const auto type = static_cast<_COSAPI_COSTYPE>(value);
        CommonCore* core = nullptr;
        if (COSFactory::getCommonCore(type, &core) != cosret::OK) {
            continue;
        }
        std::unique_ptr<CommonCore> owned(core);
        std::printf("0x%02X %s %s\n", value, typeid(*core).name(), instanceClasses(type).c_str());
    }
    return 0;
}
