#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dbus/dbus.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "service/PowerStateMonitor.h"
#include "tests/unit/service/worker_test_support.h"

namespace {

using workertest::eventually;

// A private message bus standing in for the system bus.
class PrivateBus {
  public:
    PrivateBus() {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char line[512] = {0};
        FILE* reader = fdopen(out[0], "r");
        if (reader != nullptr && std::fgets(line, sizeof(line), reader) != nullptr) {
            m_address = line;
            m_address.erase(m_address.find_last_not_of("\n") + 1);
        }
        if (reader != nullptr) {
            std::fclose(reader);
        }
    }
    ~PrivateBus() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& address() const { return m_address; }

  private:
    pid_t m_pid = -1;
    std::string m_address;
};

DBusConnection* join(const std::string& address) {
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), nullptr);
    if (connection != nullptr && !dbus_bus_register(connection, nullptr)) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        return nullptr;
    }
    return connection;
}

void leave(DBusConnection* connection) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

void announceSleep(DBusConnection* connection, bool goingDown) {
    DBusMessage* message = dbus_message_new_signal(
        "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
    dbus_bool_t value = goingDown ? TRUE : FALSE;
    dbus_message_append_args(message, DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID);
    dbus_connection_send(connection, message, nullptr);
    dbus_connection_flush(connection);
    dbus_message_unref(message);
}

// The failed checks of a scenario, a line each: a scenario runs in a process where gtest's
// assertions do not reach the test (see PowerStateBus).
using BusFailures = std::vector<std::string>;

void noteUnless(BusFailures& failures, bool passed, const char* what) {
    if (!passed) {
        failures.emplace_back(what);
    }
}

// Ends the process with the scenario's failures on standard error: 0 when there are none.
[[noreturn]] void endBusScenario(const BusFailures& failures) {
    for (const std::string& failure : failures) {
        std::fprintf(stderr, "failed: %s\n", failure.c_str());
    }
    std::exit(failures.empty() ? 0 : 1);
}

// libdbus reads the system bus's address once per process, at its first connection to it:
// a test that sets an address runs its scenario in a process of its own, started afresh
// from this program, whatever other tests of this process did before.
class PowerStateBus : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// logind is played by a connection that owns its name; an impostor is any other.
BusFailures followsLogindAndNobodyElse() {
    BusFailures failures;
    PrivateBus bus;
    if (bus.address().empty()) {
        return {"no private bus"};
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    DBusConnection* logind = join(bus.address());
    DBusConnection* impostor = join(bus.address());
    if (logind == nullptr || impostor == nullptr ||
        dbus_bus_request_name(logind, "org.freedesktop.login1", 0, nullptr) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        return {"logind and the impostor not on the bus"};
    }
    std::atomic<bool> sleeping{false};
    PowerStateMonitor monitor(sleeping);
    int result = -1;
    std::thread listener([&] { result = monitor.run(); });
    // Announced again until the monitor has its match rules in place.
    noteUnless(failures, eventually([&] {
                   announceSleep(logind, true);
                   std::this_thread::sleep_for(std::chrono::milliseconds(30));
                   return sleeping.load();
               }),
               "logind's sleep taken");
    announceSleep(impostor, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    noteUnless(failures, sleeping, "the impostor's wake-up ignored");
    announceSleep(logind, false);
    noteUnless(failures, eventually([&] { return !sleeping; }), "logind's wake-up taken");

    monitor.stop();
    listener.join();
    noteUnless(failures, result == 0, "the monitor ended as stopped");
    leave(impostor);
    leave(logind);
    return failures;
}

TEST_F(PowerStateBus, FollowsLogindAndNobodyElse) {
    EXPECT_EXIT(endBusScenario(followsLogindAndNobodyElse()), ::testing::ExitedWithCode(0), "");
}

BusFailures noBusEndsTheMonitor() {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/trf-no-bus", 1);
    std::atomic<bool> sleeping{false};
    PowerStateMonitor monitor(sleeping);
    BusFailures failures;
    noteUnless(failures, monitor.run() == 1, "the monitor ended at once");
    noteUnless(failures, !sleeping, "the flag left down");
    return failures;
}

TEST_F(PowerStateBus, NoBusEndsTheMonitor) {
    EXPECT_EXIT(endBusScenario(noBusEndsTheMonitor()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
