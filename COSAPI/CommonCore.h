#ifndef COSAPI_COMMONCORE_H
#define COSAPI_COMMONCORE_H

#include "COSAPI/COSAPI_COSType.h"
#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/api/APIFamilies.h"

// Base of the device cores. A core lives only while one connection is built: it
// creates the family's transport once and each API object over it, and owns none of
// them. A getter of a family the core does not offer hands out null, which is no error.
class CommonCore {
  public:
    explicit CommonCore(_COSAPI_COSTYPE type) : m_cosType(type) {}
    CommonCore(const CommonCore&) = delete;
    CommonCore& operator=(const CommonCore&) = delete;
    virtual ~CommonCore() = default;

    // Creates the family's transport.
    virtual COSAPI_RET getUserBaseAPI(BaseAPIEx** out) = 0;
    virtual COSAPI_RET getEWalletAPI(EWalletAPI** out) { return getNullAPI(out); }
    virtual COSAPI_RET getFPAPI(FPAPI** out) { return getNullAPI(out); }
    virtual COSAPI_RET getAuthAPI(AuthAPI** out) { return getNullAPI(out); }
    virtual COSAPI_RET getDevAPI(DevAPI** out) { return getNullAPI(out); }
    virtual COSAPI_RET getSKFAPI(SKFAPI** out) { return getNullAPI(out); }
    virtual COSAPI_RET getDiskAPI(DiskAPI** out) { return getNullAPI(out); }
    virtual COSAPI_RET getTestAPI(TestAPI** out) { return getNullAPI(out); }
    virtual COSAPI_RET getReaderAPI(ReaderAPI** out) { return getNullAPI(out); }
    virtual COSAPI_RET getTQBNAPI(TQBNAPI** out) { return getNullAPI(out); }
    virtual COSAPI_RET getTaxAPI(TaxAPI** out) { return getNullAPI(out); }
    virtual COSAPI_RET getPrinterAPI(PrinterAPI** out) { return getNullAPI(out); }
    virtual COSAPI_RET getQBTXAPI(QBTXAPI** out) { return getNullAPI(out); }
    virtual COSAPI_RET getSPIAPI(SPIAPI** out) { return getNullAPI(out); }

    // The core's one transport, created on first use.
    COSAPI_RET getBaseAPI(BaseAPIEx** out);

    template <typename API>
    static COSAPI_RET getNullAPI(API** out) {
        if (out == nullptr) {
            return cosret::ARGUMENTBAD;
        }
        *out = nullptr;
        return cosret::OK;
    }

  protected:
    BaseAPIEx* m_baseAPI = nullptr;  // not owned
    _COSAPI_COSTYPE m_cosType;
};

#endif
