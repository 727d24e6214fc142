#ifndef SERVICE_FINGERWORKERSTEPS_H
#define SERVICE_FINGERWORKERSTEPS_H

#include <cstdint>
#include <functional>

#include "COSAPI/COSAPI_RecordArrays.h"
#include "service/FingerWorkerHost.h"
#include "service/FingerWorkerSupport.h"

// The steps that the enrolment, its first-touch check and the verification share,
// on the service that runs the worker.
class FingerWorkerSteps {
  public:
    // Sends one enrolment status with its progress as the worker's signal.
    using EnrollReport = std::function<void(uint64_t progress, int status)>;

    FingerWorkerSteps(FingerWorkerHost& host, EnrollReport report);

    FingerWorkerHost& host() { return m_host; }

    // ARGUMENTBAD, COMMUNICATE_FAIL or DEV_OP_CANCEL when a worker cannot start.
    static COSAPI_RET start_precondition(FingerWorkerHost* host);
    // Before the first command: a stop since the ticket was drawn ends the worker;
    // requests are served and a sleeping system is waited for.
    COSAPI_RET first_condition(uint64_t ticket);

    COSAPI_RET list_module_records(FPRecordArray& list, unsigned long& count);
    // The lowest free slot of the configured range, in a new enrolment message.
    COSAPI_RET choose_slot(EnrollMessageArray& message);
    // Polls the module's enrolment until it ends (or, with endAtFirstTouch, until
    // the first accepted touch), reporting stages and retries.
    COSAPI_RET poll_enrolment(_COSAPI_FPRecord* out, uint64_t& counter, uint64_t& progress,
                              bool endAtFirstTouch);
    // After the last poll answered success: OK when that success is the enrolment's own
    // (a touch of it was reported, or the module now holds its slot), otherwise
    // RECEIVE_DATA_INVALID or the failure of the slot table's read.
    COSAPI_RET confirm_enrolment(const EnrollMessageArray& message);
    // A match message against the records and room for its results.
    COSAPI_RET prepare_match(FPRecordArray& records, unsigned long count,
                             VerifyMessageArray& message, VerifyResultArray& results);

  private:
    void report_touch(COSAPI_RET status, uint64_t& counter, uint64_t& progress);

    FingerWorkerHost& m_host;
    EnrollReport m_report;
    bool m_touched = false;  // the last enrolment polled reported a touch
};

#endif
