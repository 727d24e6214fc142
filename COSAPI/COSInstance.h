/*
 * Ties the lifetime of a connection's transport and API objects to one instance, and lets callers
 * reach them directly through public pointers.
 */
#ifndef COSAPI_COSINSTANCE_H
#define COSAPI_COSINSTANCE_H

#include "COSAPI/api/APIFamilies.h"

// Owns the transport and the API objects of one connection; null where the family
// has no such object.
class COSInstance {
  public:
    COSInstance(BaseAPIEx* baseAPI, DevAPI* devAPI, EWalletAPI* ewalletAPI, FPAPI* fpAPI,
                AuthAPI* authAPI, SKFAPI* skfAPI, DiskAPI* diskAPI, TestAPI* testAPI,
                ReaderAPI* readerAPI, TQBNAPI* tqbnAPI, TaxAPI* taxAPI, PrinterAPI* printerAPI,
                QBTXAPI* qbtxAPI, SPIAPI* spiAPI);
    // A copy would hold the same pointers, and the second destructor would delete them again.
    COSInstance(const COSInstance&) = delete;
    COSInstance& operator=(const COSInstance&) = delete;
    ~COSInstance();

    // Declared first, yet deleted last. Assigning to one of these members does not free the object
    // it held.
    BaseAPIEx* m_baseAPI;
    EWalletAPI* m_ewalletAPI;
    FPAPI* m_fpAPI;
    AuthAPI* m_authAPI;
    DevAPI* m_devAPI;
    SKFAPI* m_skfAPI;
    DiskAPI* m_diskAPI;
    TestAPI* m_testAPI;
    ReaderAPI* m_readerAPI;
    TQBNAPI* m_tqbnAPI;
    TaxAPI* m_taxAPI;
    PrinterAPI* m_printerAPI;
    QBTXAPI* m_qbtxAPI;
    SPIAPI* m_spiAPI;
};

#endif
