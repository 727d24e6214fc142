// Prints, for every COS type that has a core, the classes its instance holds, one
// line per type: the type, then transport, fingerprint API and device API ("-" for
// none). scripts/family-table turns these lines into the family table of the
// library's README.
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <typeinfo>

#include "COSAPI/COSFactory.h"
#include "COSAPI/COSInstance.h"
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

}  // namespace

int main() {
    for (uint32_t type = 0; type <= kLastType; ++type) {
        COSInstance* instance = nullptr;
        if (COSFactory::getCOSInstance(nullptr, static_cast<_COSAPI_COSTYPE>(type), &instance) !=
                cosret::OK ||
            instance == nullptr) {
            continue;
        }
        std::printf("0x%02X %s %s %s\n", type, classOf(instance->m_baseAPI).c_str(),
                    classOf(instance->m_fpAPI).c_str(), classOf(instance->m_devAPI).c_str());
        COSFactory::releaseCOSInstance(instance);
    }
    return 0;
}
