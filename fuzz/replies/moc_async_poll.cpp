// The match-on-chip families that hold back their state answer: a worker thread reads
// the state request's replies (timeouts read on) and publishes them; the caller takes
// the statuses, the match outcome and, in data form, the identity from the data area.
// Settings: family, record form (bit 0: data record), operation (0 enrol, 1 match,
// 2 match then abort), slot, touches.
#include <chrono>
#include <thread>

#include "COSAPI/api/FPAPI.h"
#include "fuzz/harness/ModuleRecords.h"
#include "fuzz/harness/ScriptedTarget.h"

namespace {

using namespace fuzzing;

const std::vector<_COSAPI_COSTYPE> kHeldFamilies = {USB_MOC_ADV, USB_MOC_DATA_ADV};

// The worker publishes within moments of a reply; a caller that hears nothing for
// this long has nothing more coming (a status it took may have ended the worker
// while replies are left, or the script is used up).
constexpr auto kQuietEnd = std::chrono::milliseconds(50);
constexpr auto kQuietEndWithoutReplies = std::chrono::milliseconds(10);

// Waits a moment for news from the worker: false when there will be none.
class NewsWait {
  public:
    explicit NewsWait(const Session& session) : m_session(session) {}
    bool next() {
        const auto quiet = std::chrono::steady_clock::now() - m_since;
        if (quiet > (m_session.repliesLeft() ? kQuietEnd : kQuietEndWithoutReplies)) {
            return false;
        }
        std::this_thread::yield();
        return true;
    }
    void heard() { m_since = std::chrono::steady_clock::now(); }

  private:
    const Session& m_session;
    std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now();
};

int32_t formOf(const Session& session) {
    return (session.setting(1) & 1) != 0 ? COSAPI_FPRECORD_DATA : COSAPI_FPRECORD_INDEX;
}

// Takes the enrolment's statuses until one ends it; the worker ends by itself when
// the script does.
void enroll(Session& session, FPAPI& fingers) {
    _COSAPI_EnrollFPMessage message{};
    COSAPI_InitFPRecord_Index(&message.target, session.setting(3));
    message.count = session.setting(4);
    if (fingers.enrollFP(session.device(), session.context(), &message) != cosret::OK) {
        return;
    }
    NewsWait wait(session);
    for (;;) {
        RecordArray record(1, formOf(session));
        const COSAPI_RET ret =
            fingers.getEnrollFPState(session.device(), session.context(), nullptr, record.get());
        if (ret != cosret::DEV_WAITING && !cosret::isInProgress(ret)) {
            return;
        }
        if (ret != cosret::DEV_WAITING) {
            wait.heard();
        }
        if (!wait.next()) {
            return;
        }
    }
}

void match(Session& session, FPAPI& fingers, bool abort) {
    _COSAPI_VerifyFPMessage message{};
    message.mode = COSAPI_VERIFY_RANGE;
    COSAPI_InitFPRecord_Index(&message.start, session.setting(3));
    message.count = 10;
    if (fingers.verifyFP(session.device(), session.context(), &message) != cosret::OK) {
        return;
    }
    if (abort) {
        fingers.abortFP(session.device(), session.context());
    }
    NewsWait wait(session);
    for (;;) {
        _COSAPI_VerifyFPResult outcome{};
        outcome.record.type = formOf(session);
        unsigned long count = 0;
        const COSAPI_RET ret = fingers.getVerifyFPState(session.device(), session.context(),
                                                        nullptr, &outcome, &count);
        COSAPI_FreeFPRecord(&outcome.record);
        if (ret != cosret::DEV_WAITING || !wait.next()) {
            return;
        }
    }
}

void drive(Session& session) {
    FPAPI* fingers = openFingers(session, kHeldFamilies);
    if (fingers == nullptr) {
        return;
    }
    switch (session.setting(2) % 3) {
        case 0:
            enroll(session, *fingers);
            break;
        case 1:
            match(session, *fingers, false);
            break;
        default:
            match(session, *fingers, true);
            break;
    }
}

void enrollByTouches(emu::ModuleEmulator& module) {
    touchAfter(module, 0x31, "thumb");
    touchAfter(module, 0xF1, "thumb");
}

void matchIndexFinger(emu::ModuleEmulator& module) {
    storeThreeFingers(module);
    touchAfter(module, 0x32, "index");
}

std::vector<SeedCase> seeds() {
    // The module's statuses: a good touch, waiting, and no match.
    const Reply goodTouch = moduleReply(0xE4);
    const Reply noMatch = moduleReply(0xE2);
    Reply timeout;
    timeout.kind = ReplyKind::Timeout;
    return {
        {"enrolled", {0, 0, 0, 5, 3}, {}, false, enrollByTouches},
        {"enrolled_with_identity", {1, 1, 0, 5, 3}, {}, false, enrollByTouches},
        {"matched", {0, 0, 1, 0}, {}, false, matchIndexFinger},
        {"matched_with_identity", {1, 1, 1, 0}, {}, false, matchIndexFinger},
        {"held_then_touches",
         {0, 0, 0, 5, 3},
         {moduleReply(0), timeout, goodTouch, timeout, goodTouch, moduleReply(0, {0, 5})},
         false,
         nullptr},
        {"held_then_no_match",
         {0, 0, 1, 0},
         {moduleReply(0), timeout, timeout, noMatch},
         false,
         nullptr},
        {"aborted", {1, 1, 2, 0}, {moduleReply(0), moduleReply(0xF3)}, false, nullptr},
    };
}

}  // namespace

const fuzzing::ScriptedTarget fuzzing::kScriptedTarget{Framing::Module, 5, drive, seeds};
