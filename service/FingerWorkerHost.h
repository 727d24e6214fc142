#ifndef SERVICE_FINGERWORKERHOST_H
#define SERVICE_FINGERWORKERHOST_H

#include <QString>
#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/DeviceIo/ExchangeDeadline.h"
#include "service/DeviceLibrary.h"
#include "service/FingerPOA.h"
#include "service/FingerServiceState.h"
#include "service/FingerStoreData.h"

// What an enrolment or verification worker may ask of the service that runs it:
// the module, the selected element's settings, the operation locks and requests,
// and the record bookkeeping. The worker reports through its own signals, which
// the service relays.
class FingerWorkerHost {
  public:
    virtual ~FingerWorkerHost() = default;

    // The device library and the open connection every call goes to.
    virtual DeviceLibrary& library() = 0;
    virtual void* moduleHandle() = 0;
    // The options every call on the connection carries.
    virtual const _cosDeviceContext* moduleOptions() const = 0;
    // Those options with the limit of one kind of exchange.
    virtual _cosDeviceContext moduleOptions(ModuleExchange kind) const = 0;
    // The module commands whose exchange has a limit of its own.
    COSAPI_RET startEnrolment(const _COSAPI_EnrollFPMessage* message) {
        const _cosDeviceContext options = moduleOptions(ModuleExchange::Start);
        return library().enrollFP(moduleHandle(), &options, message);
    }
    COSAPI_RET startMatch(const _COSAPI_VerifyFPMessage* message) {
        const _cosDeviceContext options = moduleOptions(ModuleExchange::Start);
        return library().verifyFP(moduleHandle(), &options, message);
    }
    COSAPI_RET deleteRecords(const _COSAPI_FPRecord* records, unsigned long count) {
        const _cosDeviceContext options = moduleOptions(ModuleExchange::Delete);
        return library().deleteFP(moduleHandle(), &options, records, count);
    }
    virtual bool connected() const = 0;
    virtual bool claimed() const = 0;
    // While the system sleeps or shuts down the module gets no command.
    virtual bool sleeping() const = 0;
    // The user that every status signal names.
    virtual QString userId() const = 0;
    virtual const _tr_features& selectedFeatures() const = 0;
    virtual uint64_t enrollTouchCount() const = 0;
    virtual FingerPOA& poa() = 0;

    // The three operation locks, taken for a worker's whole run.
    virtual void lockOperations() = 0;
    virtual void unlockOperations() = 0;
    // Called before each module poll: 0 go on, UNKOWN go on after a list request
    // was served, DEV_OP_CANCEL (goOn false) stop.
    virtual unsigned loop_condition(bool& goOn) = 0;
    // The same requests served once, without waiting while the system sleeps;
    // served tells whether one was pending.
    virtual unsigned serve_requests(bool& goOn, bool& served) = 0;
    // A worker started with this ticket was stopped before it took its locks.
    virtual bool stoppedSince(uint64_t ticket) const = 0;
    // What a stop that must end by a deadline hands the worker: the worker's thread adopts
    // it, so that none of its exchanges waits past that deadline.
    virtual const devio::HandedDeadline& stopDeadline() const = 0;

    // Connects or reconnects the module; requests are served between its steps, and
    // DEV_OP_CANCEL says that one of them ended the worker there.
    virtual COSAPI_RET connect(bool force) = 0;
    virtual COSAPI_RET getValidRecords(_COSAPI_FPRecord* records, size_t* count,
                                       const char* finger) = 0;
    // The lowest slot from `start` that neither the module's records nor a record file name.
    virtual COSAPI_RET findFreeSlot(size_t start, const _COSAPI_FPRecord* records, size_t count,
                                    size_t* slot) = 0;
    virtual COSAPI_RET fpRecord2StoreData(const _COSAPI_FPRecord* record,
                                          _tr_store_data* store) = 0;
    virtual COSAPI_RET storeFinger(const QString& id, const _tr_store_data* store) = 0;
    virtual COSAPI_RET isFPRecordsIdentical(const _COSAPI_FPRecord* a,
                                            const _COSAPI_FPRecord* b) = 0;
    virtual void print_fp_list_ex(const _COSAPI_FPRecord* records, size_t count) = 0;
};

#endif
