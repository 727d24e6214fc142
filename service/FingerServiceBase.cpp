/*
 * Passes the calls of the core and the workers on to the module side or the record files, and
 * makes the workers. A new worker has its signals routed before it is handed back, through the
 * connectWorker that the derived class supplies.
 */
#include "service/FingerServiceBase.h"

#include "service/FingerThread.h"

FingerServiceBase::FingerServiceBase(DeviceLibrary& library, ConfigManager& config,
                                     FingerRecordFiles& files, const FingerFirmware& firmware)
    : FingerServiceCore(library),
      m_files(files),
      m_device(serviceState(), library, config, files, firmware) {}

FingerServiceBase::~FingerServiceBase() {
    // Members are destroyed after this body, so the worker is finished while m_device still
    // exists.
    finishWorker();
}

COSAPI_RET FingerServiceBase::connect(bool force) {
    return m_device.connect(force, [this] { return workerGoesOn(); });
}

COSAPI_RET FingerServiceBase::openConnection(bool force) {
    // Unlike connect, this passes no callback, so the connection does not depend on a worker being
    // allowed to go on.
    return m_device.connect(force);
}

// A worker that never starts reports, through the routes of one that runs.
void FingerServiceBase::reportUnclaimed(int mode, const QString& id) {
    // The reporter lives only for this call. Where connectWorker makes queued connections, the
    // status still arrives, because the queued event carries copies of its arguments and belongs
    // to the receiver.
    FingerThread reporter(mode, this);
    connectWorker(&reporter);
    reporter.report_unclaimed(id);
}

uint64_t FingerServiceBase::enrollTouchCount() const {
    const BioDevs& devs = serviceState().m_bioDevs;
    // The remainder keeps the index below kTrMaxDevices.
    return devs.devInfos[devs.devIndex % kTrMaxDevices].dwMaxEnrollCount;
}

QThread* FingerServiceBase::newWorker(int mode, uint64_t ticket) {
    auto* worker = new FingerThread(mode, this, ticket);
    connectWorker(worker);
    return worker;
}

COSAPI_RET FingerServiceBase::getValidRecords(_COSAPI_FPRecord* records, size_t* count,
                                              const char* finger) {
    return m_device.getValidRecords(records, count, finger);
}

COSAPI_RET FingerServiceBase::findFreeSlot(size_t start, const _COSAPI_FPRecord* records,
                                           size_t count, size_t* slot) {
    return m_device.findFreeSlot(start, records, count, slot);
}

COSAPI_RET FingerServiceBase::fpRecord2StoreData(const _COSAPI_FPRecord* record,
                                                 _tr_store_data* store) {
    return m_device.fpRecord2StoreData(record, store);
}

COSAPI_RET FingerServiceBase::storeFinger(const QString& id, const _tr_store_data* store) {
    return m_files.storeFinger(utf8(id), store);
}

COSAPI_RET FingerServiceBase::isFPRecordsIdentical(const _COSAPI_FPRecord* a,
                                                   const _COSAPI_FPRecord* b) {
    return FingerServiceDevice::isFPRecordsIdentical(a, b);
}

void FingerServiceBase::print_fp_list_ex(const _COSAPI_FPRecord* records, size_t count) {
    FingerServiceDevice::print_fp_list_ex(records, count);
}
