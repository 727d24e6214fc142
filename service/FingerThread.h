#ifndef SERVICE_FINGERTHREAD_H
#define SERVICE_FINGERTHREAD_H

#include <QString>
#include <QThread>
#include <cstdint>

#include "COSAPI/COSAPI_Records.h"
#include "service/FingerWorkerSupport.h"

class FingerServiceCore;

// One enrolment (mode 1) or verification (mode 2) on a thread of its own. It holds
// the service's three operation locks for its whole run and reports through its
// status signals.
class FingerThread : public QThread {
    Q_OBJECT

  public:
    // The ticket is the service's stop count when the worker was asked for.
    FingerThread(int mode, FingerServiceCore* service, uint64_t ticket = 0);

    int enroll_thread(FingerServiceCore* service);
    int verify_thread(FingerServiceCore* service);
    int verify_before_enroll(FingerServiceCore* service);
    void emit_enroll_status(FingerServiceCore* service, uint64_t progress, int status);
    void emit_verify_status(FingerServiceCore* service, int status);

  signals:
    void EnrollStatus(QString id, int code, QString msg);
    void VerifyStatus(QString id, int code, QString msg);
    void Touch(QString id, bool pressed);

  protected:
    void run() override;

  private:
    // What a verification pass hands to the next step.
    struct VerifyPass {
        bool claimChecked = false;
        bool retriesSpent = false;  // reconnected in place three times in vain
    };

    // ARGUMENTBAD, COMMUNICATE_FAIL or DEV_OP_CANCEL when an enrolment cannot start.
    static COSAPI_RET start_precondition(FingerServiceCore* service);
    void lock_all(FingerServiceCore* service);
    void unlock_all(FingerServiceCore* service);
    COSAPI_RET first_condition(FingerServiceCore* service);

    COSAPI_RET list_module_records(FingerServiceCore* service, FPRecordArray& list,
                                   unsigned long& count);
    COSAPI_RET prepare_match(FingerServiceCore* service, FPRecordArray& records,
                             unsigned long count, VerifyMessageArray& message,
                             VerifyResultArray& results);
    COSAPI_RET choose_slot(FingerServiceCore* service, EnrollMessageArray& message);
    COSAPI_RET start_enrolment(FingerServiceCore* service, EnrollMessageArray& message,
                               FPRecordArray& out);
    COSAPI_RET poll_enrolment(FingerServiceCore* service, _COSAPI_FPRecord* out, uint64_t& counter,
                              uint64_t& progress, bool endAtFirstTouch);
    void report_touch(FingerServiceCore* service, COSAPI_RET status, uint64_t& counter,
                      uint64_t& progress);
    COSAPI_RET finish_enrolment(FingerServiceCore* service, _COSAPI_FPRecord* out,
                                uint64_t progress);
    COSAPI_RET run_enrolment(FingerServiceCore* service, uint64_t& progress);
    COSAPI_RET enroll_final_report(FingerServiceCore* service, uint64_t progress,
                                   COSAPI_RET status);

    COSAPI_RET check_in_range(FingerServiceCore* service, FPRecordArray& inRange,
                              unsigned long& count);
    COSAPI_RET check_by_match(FingerServiceCore* service, FPRecordArray& inRange,
                              unsigned long count);
    COSAPI_RET check_by_first_touch(FingerServiceCore* service, uint64_t& progress);

    COSAPI_RET verify_pass(FingerServiceCore* service, VerifyPass& pass);
    COSAPI_RET verify_poll(FingerServiceCore* service, VerifyMessageArray& message,
                           VerifyResultArray& results, unsigned long& resultCount,
                           VerifyPass& pass);
    COSAPI_RET reconnect_in_place(FingerServiceCore* service, VerifyMessageArray& message);
    COSAPI_RET verify_match(FingerServiceCore* service, const FPRecordArray& records,
                            unsigned long count, const VerifyResultArray& results,
                            unsigned long resultCount);
    COSAPI_RET verify_reconnect(FingerServiceCore* service, COSAPI_RET status,
                                unsigned& reconnects);
    void store_result(FingerServiceCore* service, COSAPI_RET status);

    FingerServiceCore* m_service;
    int m_mode;
    uint64_t m_ticket;
};

#endif
