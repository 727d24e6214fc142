/*
 * Checks the order in which COSInstance destroys the objects it owns: the families first, the
 * transport last. The doubles write their names into a shared Journal from their destructors, and
 * the tests compare that list after deleting the instance. One family runs a real thread on the
 * transport, so a wrong order shows up as use after destruction as well as in the list. The
 * Journal must be declared before the instance is built, because the doubles hold references to
 * it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "COSAPI/COSInstance.h"
#include "COSAPI/api/AuthAPI.h"
#include "COSAPI/api/EWalletAPI.h"
#include "COSAPI/api/FPAPI.h"
#include "COSAPI/api/PrinterAPI.h"
#include "COSAPI/api/TQBNAPI.h"
#include "COSAPI/api/TaxAPI.h"
#include "COSAPI/api/TestAPI.h"
#include "COSAPI/protocol/BaseAPIEx.h"
#include "api_doubles.h"

namespace {

// Outlives the objects of an instance and records what happens to them.
struct Journal {
    // Guards the list of names. The two flags are atomic instead, because the worker thread reads
    // and writes them without taking this lock.
    std::mutex mutex;
    std::vector<std::string> deleted;
    std::atomic<bool> transportGone{false};
    std::atomic<bool> usedAfterGone{false};

    void noteDeleted(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        deleted.push_back(name);
    }
};

class JournalTransport : public BaseAPIEx {
  public:
    explicit JournalTransport(Journal& journal) : m_journal(journal) {}
    ~JournalTransport() override {
        m_journal.transportGone = true;
        m_journal.noteDeleted("transport");
    }
    // Counts calls so that a test can tell when the worker has really begun to use the transport.
    void exchange() { ++m_exchanges; }
    std::atomic<long> m_exchanges{0};

  private:
    Journal& m_journal;
};

// Adds a journal entry to the destruction of any family class. The entry is written before the
// base class destructor runs, and the base needs a virtual destructor for the override to compile.
template <typename Family>
class Journaled : public Family {
  public:
    Journaled(Journal& journal, const char* name) : m_journal(journal), m_name(name) {}
    ~Journaled() override { m_journal.noteDeleted(m_name); }

  private:
    Journal& m_journal;
    std::string m_name;
};

// A fingerprint family with an asynchronous worker that keeps using the transport
// until the family's destructor stops it.
class WorkerFP : public FPAPI {
  public:
    // The thread starts inside the initialiser list, so all it touches must be initialised by
    // then. Members are initialised in order of declaration, which puts the journal, the transport
    // and the stop flag ahead of it.
    WorkerFP(Journal& journal, JournalTransport* transport)
        : m_journal(journal), m_transport(transport), m_worker([this] { run(); }) {}
    ~WorkerFP() override {
        // The flag has to be set before the join, or the loop would not end and the join would
        // block. Once the join returns, no further exchange can happen, and the name is recorded
        // after that.
        m_stop = true;
        m_worker.join();
        m_journal.noteDeleted("fp");
    }
    void waitUntilExchanging() const {
        // Without this wait the instance could be deleted before the thread's first pass, and the
        // test would pass without a running worker.
        while (m_transport->m_exchanges == 0) {
            std::this_thread::yield();
        }
    }

  private:
    void run() {
        while (!m_stop) {
            // The flag lives in the journal and not in the transport, so it can still be read
            // after the transport has been destroyed.
            if (m_journal.transportGone) {
                m_journal.usedAfterGone = true;
                return;
            }
            m_transport->exchange();
            std::this_thread::yield();
        }
    }
    Journal& m_journal;
    JournalTransport* m_transport;
    std::atomic<bool> m_stop{false};
    // Must stay the last member, so that the thread starts after m_stop has been initialised.
    std::thread m_worker;
};

TEST(COSInstance, RunningWorkerIsStoppedBeforeTheTransportGoes) {
    Journal journal;
    auto* transport = new JournalTransport(journal);
    auto* fp = new WorkerFP(journal, transport);
    fp->waitUntilExchanging();
    // The instance takes over both objects, so the test does not delete them itself.
    delete new COSInstance(transport, nullptr, nullptr, fp, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(journal.usedAfterGone);
    EXPECT_EQ(journal.deleted, (std::vector<std::string>{"fp", "transport"}));
}

TEST(COSInstance, DeletesEveryObjectOnceAndTheTransportLast) {
    Journal journal;
    auto* instance = new COSInstance(
        new JournalTransport(journal), new Journaled<BareDev>(journal, "dev"),
        new Journaled<EWalletAPI>(journal, "ewallet"), new Journaled<FPAPI>(journal, "fp"),
        new Journaled<AuthAPI>(journal, "auth"), nullptr, new Journaled<BareDisk>(journal, "disk"),
        new Journaled<TestAPI>(journal, "test"), nullptr, new Journaled<TQBNAPI>(journal, "tqbn"),
        new Journaled<TaxAPI>(journal, "tax"), new Journaled<PrinterAPI>(journal, "printer"),
        nullptr, nullptr);
    EXPECT_NE(instance->m_devAPI, nullptr);
    EXPECT_NE(instance->m_ewalletAPI, nullptr);
    delete instance;
    // The names follow the order of the constructor arguments, except that the transport is passed
    // first and deleted last. The null arguments leave no entry.
    EXPECT_EQ(journal.deleted,
              (std::vector<std::string>{"dev", "ewallet", "fp", "auth", "disk", "test", "tqbn",
                                        "tax", "printer", "transport"}));
}

TEST(COSInstance, TransportAloneIsFreedAndNothingElse) {
    Journal journal;
    delete new COSInstance(new JournalTransport(journal), nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr);
    EXPECT_EQ(journal.deleted, std::vector<std::string>{"transport"});
}

}  // namespace
