/*
 * Checks how logind's signals drive the sleeping flag and how a worker behaves while it is up. The
 * messages are built by hand and passed straight to the monitor, so no bus is needed. The table
 * test gives the monitor a flag of its own; the worker tests give it the flag in the service's
 * locks, which is how an announcement reaches the running worker.
 */
#include <gtest/gtest.h>

#include <dbus/dbus.h>

#include "tests/unit/service/worker_test_support.h"

namespace {

using namespace workertest;

constexpr char kLoginPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";

// One message and the flag's value before and after it. A refused message shows as an unchanged
// flag.
struct MessageCase {
    const char* name;
    const char* path;
    const char* member;
    int argument;  // -1: none
    bool unicast;
    bool before;
    bool after;
};

// The caller owns the returned message and must unref it.
DBusMessage* logindSignal(const MessageCase& c) {
    DBusMessage* message = dbus_message_new_signal(c.path, kManager, c.member);
    if (c.argument >= 0) {
        // libdbus reads a boolean argument through a pointer to dbus_bool_t, which is wider than
        // bool.
        dbus_bool_t value = c.argument != 0 ? TRUE : FALSE;
        dbus_message_append_args(message, DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID);
    }
    if (c.unicast) {
        dbus_message_set_destination(message, ":1.42");
    }
    return message;
}

// Waits until the module has had no command for a while: the worker has seen the
// sleep and waits between two polls.
bool quietened(ScriptedModule& module) {
    // Each try compares the number of commands across 120 ms; a poll sent in between fails that
    // try.
    return eventually([&module] {
        const size_t before = module.commands().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        return module.commands().size() == before;
    });
}

void announce(PowerStateMonitor& monitor, const char* member, int argument) {
    DBusMessage* message = logindSignal({"", kLoginPath, member, argument, false, false, false});
    monitor.handleMessage(message);
    dbus_message_unref(message);
}

class PowerStateMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(PowerStateMessages, SetTheFlagOnlyForLogindsAnnouncements) {
    const MessageCase& c = GetParam();
    std::atomic<bool> sleeping{c.before};
    PowerStateMonitor monitor(sleeping);
    DBusMessage* message = logindSignal(c);
    monitor.handleMessage(message);
    dbus_message_unref(message);
    EXPECT_EQ(sleeping.load(), c.after);
}

// Ignored messages with argument 1 start from a lowered flag, so accepting one by mistake would
// raise it. PrepareForShutdown raises the flag even with argument 0, unlike PrepareForSleep. The
// names become part of the test names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Logind, PowerStateMessages,
    ::testing::Values(
        MessageCase{"SleepTrue", kLoginPath, "PrepareForSleep", 1, false, false, true},
        MessageCase{"SleepFalse", kLoginPath, "PrepareForSleep", 0, false, true, false},
        MessageCase{"ShutdownAnyArgument", kLoginPath, "PrepareForShutdown", 0, false, false, true},
        MessageCase{"ShutdownStaysUntilWake", kLoginPath, "PrepareForShutdown", 1, false, true,
                    true},
        MessageCase{"SleepWithoutArgument", kLoginPath, "PrepareForSleep", -1, false, false, false},
        MessageCase{"OtherPath", "/org/example", "PrepareForSleep", 1, false, false, false},
        MessageCase{"SentStraightToUs", kLoginPath, "PrepareForSleep", 1, true, false, false},
        MessageCase{"OtherMember", kLoginPath, "SessionNew", 1, false, false, false}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

TEST(PowerState, SleepingWorkerSendsNothingAndGoesOnAfterWakeUp) {
    ScriptedModule module;
    TestService service(module);
    service.m_touches = 2;
    PowerStateMonitor monitor(service.locks().m_sleeping);
    service.Enroll("alice", "thumb");
    // The worker must be polling before the sleep is announced, or the test would not cover a
    // sleep in mid-enrolment.
    ASSERT_TRUE(eventually([&] { return module.count("enroll-state") > 0; }));
    announce(monitor, "PrepareForSleep", 1);
    ASSERT_TRUE(service.locks().m_sleeping);
    // At most the poll under way when the flag rose goes out after it.
    EXPECT_TRUE(quietened(module));
    // The touches are scripted only now, so the worker cannot use them up before the sleep.
    // Comparing the whole report list also shows that the sleep itself reported nothing.
    module.enrollTouches({cosret::DEV_FP_GOOD_FINGER, cosret::OK});
    announce(monitor, "PrepareForSleep", 0);
    ASSERT_TRUE(service.workerEnded());
    const std::vector<Signal> expected = {enroll(2, progress(66)), enroll(2, progress(100)),
                                          enroll(0)};
    EXPECT_EQ(service.reports(), expected);
}

TEST(PowerState, StopWhileAsleepEndsTheVerificationWithoutModuleCommand) {
    ScriptedModule module;
    TestService service(module);
    service.m_userSlots = {1};
    PowerStateMonitor monitor(service.locks().m_sleeping);
    service.Verify("thumb");
    ASSERT_TRUE(eventually([&] { return module.count("verify-state") > 0; }));
    announce(monitor, "PrepareForSleep", 1);
    // Counted after the flag rose: with 5 commands here, a sixth may still follow, but not a
    // seventh.
    const size_t asleep = module.commands().size();
    ASSERT_TRUE(returns([&] { service.StopVerify(); }));
    ASSERT_TRUE(service.workerEnded());
    // At most the poll under way when the flag rose goes out after it; no abort.
    const std::vector<std::string> commands = module.commands();
    EXPECT_LE(commands.size(), asleep + 1);
    // Counting starts at the first command after the sleep, so only an abort sent from then on
    // would matter.
    EXPECT_EQ(std::count(commands.begin() + static_cast<long>(asleep), commands.end(), "abort"), 0);
    EXPECT_TRUE(service.reports().empty());
}

}  // namespace
