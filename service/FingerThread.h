#ifndef SERVICE_FINGERTHREAD_H
#define SERVICE_FINGERTHREAD_H

#include <QString>
#include <QThread>
#include <cstdint>

#include "COSAPI/COSAPI_Records.h"
#include "service/FingerWorkerHost.h"
#include "service/FingerWorkerSteps.h"

// One enrolment (mode 1) or verification (mode 2) on a thread of its own. It holds
// the service's three operation locks for its whole run and reports through its
// status signals.
class FingerThread : public QThread {
    Q_OBJECT

  public:
    // The ticket is the service's stop count when the worker was asked for.
    FingerThread(int mode, FingerWorkerHost* service, uint64_t ticket = 0);

    int enroll_thread(FingerWorkerHost* service);
    int verify_thread(FingerWorkerHost* service);
    int verify_before_enroll(FingerWorkerHost* service);
    void emit_enroll_status(FingerWorkerHost* service, uint64_t progress, int status);
    void emit_verify_status(FingerWorkerHost* service, int status);
    // The status of an operation of this mode asked for while the device is not claimed,
    // for the user `id`, from a worker that does not run: a caller waiting for the
    // operation's status is not left waiting.
    void report_unclaimed(const QString& id);

    // Qt's macro rather than its keyword: the unit tests build without the keywords.
  Q_SIGNALS:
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

    void send_enroll_status(const QString& id, uint64_t progress, int status);
    void send_verify_status(const QString& id, int status);

    // The shared steps on this service, reporting through this worker's signals.
    FingerWorkerSteps steps_on(FingerWorkerHost& service);

    COSAPI_RET start_enrolment(FingerWorkerSteps& steps, EnrollMessageArray& message,
                               FPRecordArray& out);
    COSAPI_RET finish_enrolment(FingerWorkerSteps& steps, _COSAPI_FPRecord* out, uint64_t progress);
    COSAPI_RET run_enrolment(FingerWorkerSteps& steps, uint64_t& progress);
    COSAPI_RET enroll_final_report(FingerWorkerHost& service, uint64_t progress, COSAPI_RET status);

    COSAPI_RET check_in_range(FingerWorkerSteps& steps, FPRecordArray& inRange,
                              unsigned long& count);
    COSAPI_RET check_by_match(FingerWorkerSteps& steps, FPRecordArray& inRange,
                              unsigned long count);
    COSAPI_RET check_by_first_touch(FingerWorkerSteps& steps, uint64_t& progress);

    COSAPI_RET verify_pass(FingerWorkerSteps& steps, VerifyPass& pass);
    COSAPI_RET verify_poll(FingerWorkerHost& service, VerifyMessageArray& message,
                           VerifyResultArray& results, unsigned long& resultCount,
                           VerifyPass& pass);
    COSAPI_RET reconnect_in_place(FingerWorkerHost& service, VerifyMessageArray& message);
    COSAPI_RET verify_match(FingerWorkerHost& service, const FPRecordArray& records,
                            unsigned long count, const VerifyResultArray& results,
                            unsigned long resultCount);
    COSAPI_RET verify_reconnect(FingerWorkerHost& service, COSAPI_RET status, unsigned& reconnects);
    void store_result(FingerWorkerHost& service, COSAPI_RET status);

    FingerWorkerHost* m_service;
    int m_mode;
    uint64_t m_ticket;
};

#endif
