#include "service/FingerThread.h"

#include <optional>

FingerThread::FingerThread(int mode, FingerWorkerHost* service, uint64_t ticket)
    : QThread(nullptr), m_service(service), m_mode(mode), m_ticket(ticket) {}

void FingerThread::run() {
    // A stop that must end by a deadline bounds each exchange of the worker by it.
    std::optional<devio::ExchangeDeadline> handed;
    if (m_service != nullptr) {
        handed.emplace(m_service->stopDeadline());
    }
    if (m_mode == 1) {
        enroll_thread(m_service);
    } else if (m_mode == 2) {
        verify_thread(m_service);
    }
}
