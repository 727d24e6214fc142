#ifndef SERVICE_FINGERSERVICEBASE_H
#define SERVICE_FINGERSERVICEBASE_H

#include "deviceConfig/ConfigManager.h"
#include "service/FingerFirmware.h"
#include "service/FingerRecordFiles.h"
#include "service/FingerServiceCore.h"
#include "service/FingerServiceDevice.h"

// The service core joined to the module side: workers connect, list, match and
// store through the service's device handling and its record files. The bus
// adaptor derives from it and routes the workers' signals.
class FingerServiceBase : public FingerServiceCore {
  public:
    FingerServiceBase(DeviceLibrary& library, ConfigManager& config, FingerRecordFiles& files,
                      const FingerFirmware& firmware);
    // The worker uses the device side: it ends before that goes.
    ~FingerServiceBase() override;

    FingerServiceDevice& deviceSide() { return m_device; }

    COSAPI_RET connect(bool force) override;
    uint64_t enrollTouchCount() const override;
    COSAPI_RET getValidRecords(_COSAPI_FPRecord* records, size_t* count,
                               const char* finger) override;
    COSAPI_RET findFreeIndex(size_t start, const _COSAPI_FPRecord* records, size_t count,
                             size_t* slot) override;
    COSAPI_RET fpRecord2StoreData(const _COSAPI_FPRecord* record, _tr_store_data* store) override;
    COSAPI_RET storeFinger(const QString& id, const _tr_store_data* store) override;
    COSAPI_RET isFPRecordsIdentical(const _COSAPI_FPRecord* a, const _COSAPI_FPRecord* b) override;
    void print_fp_list_ex(const _COSAPI_FPRecord* records, size_t count) override;

  private:
    FingerRecordFiles& m_files;
    FingerServiceDevice m_device;
};

#endif
