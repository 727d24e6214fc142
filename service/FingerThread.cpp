#include "service/FingerThread.h"

FingerThread::FingerThread(int mode, FingerWorkerHost* service, uint64_t ticket)
    : QThread(nullptr), m_service(service), m_mode(mode), m_ticket(ticket) {}

void FingerThread::run() {
    if (m_mode == 1) {
        enroll_thread(m_service);
    } else if (m_mode == 2) {
        verify_thread(m_service);
    }
}
