#ifndef COSAPI_LINKCOREOF_H
#define COSAPI_LINKCOREOF_H

#include <optional>

#include "COSAPI/CommonCore.h"

// Marks an API class that is built over the transport and the core's COS type.
template <typename API>
struct WithCOSType;

// The cores of the devices behind a message link (HID reports, a storage tunnel) that
// differ only in their transport class and in the API classes they hand out: `FP`,
// `Dev`, `Test`, `QBTX` and `Reader`, each `void` where the family offers none. A core
// made with a report option hands it to its transport's constructor; one made with the
// COS type alone builds the transport without one. Each getter call makes a new
// object, all over the one transport. The instances are made in LinkCoreOf.cpp.
template <typename Transport, typename FP, typename Dev, typename Test, typename QBTX = void,
          typename Reader = void>
class LinkCoreOf : public CommonCore {
  public:
    explicit LinkCoreOf(_COSAPI_COSTYPE type) : CommonCore(type) {}
    LinkCoreOf(_COSAPI_COSTYPE type, unsigned char reportOption)
        : CommonCore(type), m_reportOption(reportOption) {}

    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getFPAPI(FPAPI** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
    COSAPI_RET getTestAPI(TestAPI** out) override;
    COSAPI_RET getQBTXAPI(QBTXAPI** out) override;
    COSAPI_RET getReaderAPI(ReaderAPI** out) override;

  private:
    // A new object of class `Offered` over the transport; none when it is void.
    template <typename Offered, typename API>
    COSAPI_RET offer(API** out);

    std::optional<unsigned char> m_reportOption;
};

#endif
