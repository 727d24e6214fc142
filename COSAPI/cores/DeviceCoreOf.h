#ifndef COSAPI_CORES_DEVICECOREOF_H
#define COSAPI_CORES_DEVICECOREOF_H

#include <optional>
#include <tuple>
#include <type_traits>

#include "COSAPI/CommonCore.h"

// The constructor values a core keeps and hands to every API object it builds, behind
// the transport.
template <typename... Values>
struct CoreValues {};

// Marks an API class that is built over the transport and the core's COS type.
template <typename API>
struct WithCOSType;

// A core that builds a `Transport` and one object of each class in `APIs`, handed out
// by the getter of the family the class belongs to; the getters of the other families
// hand out null. Each getter call builds a new object, all over the one transport. A
// core without values may be given a report option, which it hands to the transport's
// constructor when that is the HID key transport; otherwise the transport is built
// plain. Member
// definitions are in DeviceCoreOfImpl.h, included where a core is instantiated.
template <typename Transport, typename Values, typename... APIs>
class DeviceCoreOf;

template <typename Transport, typename... Values, typename... APIs>
class DeviceCoreOf<Transport, CoreValues<Values...>, APIs...> : public CommonCore {
  public:
    explicit DeviceCoreOf(_COSAPI_COSTYPE type, Values... values)
        : CommonCore(type), m_values(values...) {}
    template <typename V = CoreValues<Values...>,
              typename = std::enable_if_t<std::is_same_v<V, CoreValues<>>>>
    DeviceCoreOf(_COSAPI_COSTYPE type, unsigned char reportOption)
        : CommonCore(type), m_reportOption(reportOption) {}

    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getEWalletAPI(EWalletAPI** out) override;
    COSAPI_RET getFPAPI(FPAPI** out) override;
    COSAPI_RET getAuthAPI(AuthAPI** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
    COSAPI_RET getSKFAPI(SKFAPI** out) override;
    COSAPI_RET getDiskAPI(DiskAPI** out) override;
    COSAPI_RET getTestAPI(TestAPI** out) override;
    COSAPI_RET getReaderAPI(ReaderAPI** out) override;
    COSAPI_RET getTQBNAPI(TQBNAPI** out) override;
    COSAPI_RET getTaxAPI(TaxAPI** out) override;
    COSAPI_RET getPrinterAPI(PrinterAPI** out) override;
    COSAPI_RET getQBTXAPI(QBTXAPI** out) override;
    COSAPI_RET getSPIAPI(SPIAPI** out) override;

  private:
    // The object of family `Family`, or null when the core offers none.
    template <typename Family>
    COSAPI_RET getFamily(Family** out);

    std::tuple<Values...> m_values;
    std::optional<unsigned char> m_reportOption;
};

#endif
