/*
 * Stores the transport and API objects of one connection and deletes them when the instance is
 * destroyed. The constructor takes over the pointers as given, null ones included, and the
 * destructor passes each through one helper. The API headers are included because deleting through
 * a pointer to an incomplete class would not run its destructor.
 */
#include "COSAPI/COSInstance.h"

#include "COSAPI/api/AuthAPI.h"
#include "COSAPI/api/DevAPI.h"
#include "COSAPI/api/DiskAPI.h"
#include "COSAPI/api/EWalletAPI.h"
#include "COSAPI/api/FPAPI.h"
#include "COSAPI/api/PrinterAPI.h"
#include "COSAPI/api/QBTXAPI.h"
#include "COSAPI/api/ReaderAPI.h"
#include "COSAPI/api/SKFAPI.h"
#include "COSAPI/api/SPIAPI.h"
#include "COSAPI/api/TQBNAPI.h"
#include "COSAPI/api/TaxAPI.h"
#include "COSAPI/api/TestAPI.h"
#include "COSAPI/protocol/BaseAPIEx.h"

namespace {

// Taking the pointer by reference lets the helper null the member itself, not a copy.
template <typename T>
void release(T*& object) {
    // Deleting null does nothing, so families without this object need no test.
    delete object;
    object = nullptr;
}

}  // namespace

// The parameter order puts devAPI second, while the members are declared with m_devAPI after
// m_authAPI; the initialisers follow the declaration order.
COSInstance::COSInstance(BaseAPIEx* baseAPI, DevAPI* devAPI, EWalletAPI* ewalletAPI, FPAPI* fpAPI,
                         AuthAPI* authAPI, SKFAPI* skfAPI, DiskAPI* diskAPI, TestAPI* testAPI,
                         ReaderAPI* readerAPI, TQBNAPI* tqbnAPI, TaxAPI* taxAPI,
                         PrinterAPI* printerAPI, QBTXAPI* qbtxAPI, SPIAPI* spiAPI)
    : m_baseAPI(baseAPI),
      m_ewalletAPI(ewalletAPI),
      m_fpAPI(fpAPI),
      m_authAPI(authAPI),
      m_devAPI(devAPI),
      m_skfAPI(skfAPI),
      m_diskAPI(diskAPI),
      m_testAPI(testAPI),
      m_readerAPI(readerAPI),
      m_tqbnAPI(tqbnAPI),
      m_taxAPI(taxAPI),
      m_printerAPI(printerAPI),
      m_qbtxAPI(qbtxAPI),
      m_spiAPI(spiAPI) {}

// The API objects go first: their destructors stop the workers that still use the
// transport, which therefore goes last.
COSInstance::~COSInstance() {
    release(m_devAPI);
    release(m_ewalletAPI);
    release(m_fpAPI);
    release(m_authAPI);
    release(m_skfAPI);
    release(m_diskAPI);
    release(m_testAPI);
    release(m_readerAPI);
    release(m_tqbnAPI);
    release(m_taxAPI);
    release(m_printerAPI);
    release(m_qbtxAPI);
    release(m_spiAPI);
    release(m_baseAPI);
}
