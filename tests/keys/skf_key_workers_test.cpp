/*
 * Drives the fingerprint operations of the SKF keys against a scripted key and checks what callers
 * see of them. A start call sends its commands on the calling thread and, once the key accepts, a
 * worker follows the operation; state calls then poll what that worker published. Both threads
 * draw answers from one script, so the tests queue answers before the start, or wait for a request
 * count before they read or queue more. An enrolment state is handed out once, while a match
 * result stays readable until another start is accepted.
 */
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "COSAPI/devices/FPAPI_SKFAdvKeys.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "tests/keys/KeyTestSupport.h"

namespace {

using namespace keytest;
using keydouble::SendOp;

// The USB key variant: its workers ask for the state.
class AsyncKeyTest : public KeyTest {
  protected:
    void SetUp() override {
        KeyTest::SetUp();
        // Gives the transport a current channel, so a request that carries it can be told from one
        // sent with a null crypt pointer.
        transport.m_curCryptParam = &transport.m_cryptParam;
        key = std::make_unique<FPAPI_SKFAdvUKey>(&transport);
    }
    // The key holds the transport's address and may still have workers, so it goes here while the
    // transport is alive. Resetting an empty pointer does nothing, which lets a test destroy the
    // key itself beforehand.
    void TearDown() override {
        KeyTest::TearDown();
        key.reset();
    }

    // Starts an enrolment on a key whose list holds `before`; `worker` answers the
    // worker's first requests.
    void startEnrolment(const Bytes& before = {1}, std::initializer_list<KeyAnswer> worker = {}) {
        // The order is that of the requests: the listing made before the start, then the start's
        // bare reply. The worker's answers must be queued before enrollFP as well, because the
        // worker may ask before that call returns.
        script().push({KeyAnswer::reply(before), KeyAnswer::reply()});
        script().push(worker);
        ASSERT_EQ(key->enrollFP(device, &ctx, nullptr), cosret::OK);
    }
    // Polls a state call until it answers something else than DEV_WAITING.
    template <class Call>
    static COSAPI_RET settled(Call call) {
        // Gives up after 4000 rounds of 5 ms, about 20 seconds, and then returns DEV_WAITING, so a
        // worker that never publishes fails the comparison rather than hanging the run. The
        // settling call may consume an enrolment state, so its result has to be kept.
        COSAPI_RET ret = cosret::DEV_WAITING;
        for (int i = 0; i < 4000 && ret == cosret::DEV_WAITING; ++i) {
            ret = call();
            if (ret == cosret::DEV_WAITING) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return ret;
    }
    COSAPI_RET enrolState(_COSAPI_FPRecord* out = nullptr) {
        return key->getEnrollFPState(device, &ctx, nullptr, out);
    }
    COSAPI_RET verifyState(_COSAPI_VerifyFPResult* results, unsigned long* count) {
        return key->getVerifyFPState(device, &ctx, nullptr, results, count);
    }

    // Declared before the key so that it is destroyed after it; the key works through this
    // address.
    BaseAPIEx_WBFKey transport;
    std::unique_ptr<SKFKeyFPAPI> key;
};

// Before any start both state calls answer without a single request to the key. Results may be
// null, but a null count is refused even while nothing is running.
TEST_F(AsyncKeyTest, ANewObjectIsWaiting) {
    unsigned long count = 0;
    EXPECT_EQ(enrolState(), cosret::DEV_WAITING);
    EXPECT_EQ(verifyState(nullptr, &count), cosret::DEV_WAITING);
    EXPECT_EQ(verifyState(nullptr, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), 0u);
}

TEST_F(AsyncKeyTest, EachPublishedEnrolStateIsHandedOutOnce) {
    // Once the queue is empty the key stays silent, so no further state can replace the scripted
    // one before the test reads it.
    script().setDefault(KeyAnswer::silent());
    startEnrolment({1}, {KeyAnswer::state(0xF4)});
    // The list, the start, the state and the next state request.
    ASSERT_TRUE(script().waitForRequests(4));
    // The fourth request goes out only after the third one's answer was published, so this read
    // needs no polling. The second read finds nothing new.
    EXPECT_EQ(enrolState(), cosret::DEV_FP_NO_FINGER);
    EXPECT_EQ(enrolState(), cosret::DEV_WAITING);

    // The key completes; the state call lists it and hands out the new finger.
    script().push({KeyAnswer::state(0xF1), KeyAnswer::reply({1, 8})});
    // The new finger is the one the first listing lacked: {1} before and {1, 8} after give index
    // 8.
    _COSAPI_FPRecord out{};
    EXPECT_EQ(settled([&] { return enrolState(&out); }), cosret::OK);
    EXPECT_EQ(out.type, COSAPI_FPRECORD_INDEX);
    EXPECT_EQ(out.index, 8u);
    // The final OK is consumed by reading too, just like an intermediate state.
    EXPECT_EQ(enrolState(), cosret::DEV_WAITING);

    // Silent waits make the worker ask repeatedly, so the total number of requests varies. The
    // closing list is therefore taken from the back, and the opening requests by their fixed
    // positions.
    const std::vector<KeyRequest> requests = script().requests();
    const KeyRequest& list = requests.back();
    EXPECT_EQ(hexOf(list.apdu), "80 F6 80 00 00 00 00");
    EXPECT_EQ(list.context.timeoutEnabled, 1);
    EXPECT_EQ(list.context.timeout, 2000u);
    // The start and the worker's requests pass the channel; the inherited list does not.
    EXPECT_EQ(requests[0].crypt, nullptr);
    EXPECT_EQ(hexOf(requests[1].apdu), "80 F1 00 00 00 00 00");
    EXPECT_EQ(requests[1].crypt, transport.m_curCryptParam);
    EXPECT_EQ(hexOf(requests[2].apdu), "80 F5 00 00 00 00 00");
    EXPECT_EQ(requests[2].crypt, transport.m_curCryptParam);
    // Each wait of the worker is bounded.
    EXPECT_EQ(requests[2].context.timeoutEnabled, 1);
    EXPECT_EQ(requests[2].context.timeout, FPAPI_SKFAdvUKey::kWorkerWaitMs);
}

TEST_F(AsyncKeyTest, ANewerStateReplacesAnUnreadOne) {
    // Five requests are the list, the start, two answered states and one more state request, so by
    // then both states were published. Only the later one, 0xF4, may come out; the first is lost
    // without being queued.
    script().setDefault(KeyAnswer::silent());
    startEnrolment({1}, {KeyAnswer::state(0xE4), KeyAnswer::state(0xF4)});
    ASSERT_TRUE(script().waitForRequests(5));
    EXPECT_EQ(enrolState(), cosret::DEV_FP_NO_FINGER);
    EXPECT_EQ(enrolState(), cosret::DEV_WAITING);
}

TEST_F(AsyncKeyTest, AFailedStateExchangeEndsTheEnrolment) {
    // The error of the exchange becomes the published state itself. It is handed out once, and the
    // enrolment is over after that.
    startEnrolment({1}, {KeyAnswer::fail(cosret::CRYPTO_FAIL)});
    EXPECT_EQ(settled([&] { return enrolState(); }), cosret::CRYPTO_FAIL);
    EXPECT_EQ(enrolState(), cosret::DEV_WAITING);
}

TEST_F(AsyncKeyTest, AFailedListingOrStartStartsNoWorker) {
    // The failed listing costs one request, the refused start two more: its list and the start
    // command that gets 0x6A84. A total of exactly three shows that no worker asked for a state
    // after either failure.
    script().push(KeyAnswer::fail(cosret::COMMUNICATE_FAIL));
    EXPECT_EQ(key->enrollFP(device, &ctx, nullptr), cosret::COMMUNICATE_FAIL);
    script().push({KeyAnswer::reply({}), KeyAnswer::status(0x6A84)});
    EXPECT_EQ(key->enrollFP(device, &ctx, nullptr), cosret::DEV_STORAGE_FULL);
    EXPECT_EQ(enrolState(), cosret::DEV_WAITING);
    EXPECT_EQ(script().requestCount(), 3u);
}

TEST_F(AsyncKeyTest, AStateReplyWithoutItsByteEndsTheEnrolment) {
    // The exchange succeeds but brings no state byte, which counts as an invalid reply and not as
    // a state still to come.
    startEnrolment({1}, {KeyAnswer::reply({})});
    EXPECT_EQ(settled([&] { return enrolState(); }), cosret::RECEIVE_DATA_INVALID);
}

TEST_F(AsyncKeyTest, ARejectedStartKeepsThePublishedStatus) {
    // Status 0xF3 ends the match as cancelled. Reading that does not consume it, so the same
    // status must still be there after a start that the key refuses with 0x6A81.
    unsigned long count = 0;
    script().push({KeyAnswer::reply(), KeyAnswer::state(0xF3)});
    ASSERT_EQ(key->verifyFP(device, &ctx, static_cast<unsigned short>(2)), cosret::OK);
    EXPECT_EQ(settled([&] { return verifyState(nullptr, &count); }), cosret::DEV_OP_CANCEL);

    script().push(KeyAnswer::status(0x6A81));
    EXPECT_EQ(key->verifyFP(device, &ctx, static_cast<const _COSAPI_VerifyFPMessage*>(nullptr)),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(verifyState(nullptr, &count), cosret::DEV_OP_CANCEL);
    // The accepted start, its one state request and the refused start make three; a worker for the
    // refused start would add a fourth. In the first command 00 00 02 is the extended length and
    // 00 02 the finger, high byte first.
    EXPECT_EQ(script().requestCount(), 3u);
    EXPECT_EQ(hexOf(script().requests()[0].apdu), "80 F2 00 00 00 00 02 00 02");
}

TEST_F(AsyncKeyTest, AMatchKeepsItsFingersUntilTheNextStart) {
    // The third answer is for the worker, which fetches the matched fingers itself after state
    // 0xF1; the state calls below only read what it stored.
    script().push({KeyAnswer::reply(), KeyAnswer::state(0xF1), KeyAnswer::reply({6, 9})});
    ASSERT_EQ(key->verifyFP(device, &ctx, static_cast<const _COSAPI_VerifyFPMessage*>(nullptr)),
              cosret::OK);
    // With null results the call only reports how many entries are needed, here two.
    unsigned long count = 0;
    ASSERT_EQ(settled([&] { return verifyState(nullptr, &count); }), cosret::OK);
    EXPECT_EQ(count, 2u);
    for (int call = 0; call < 2; ++call) {
        _COSAPI_VerifyFPResult results[2] = {};
        count = 2;
        ASSERT_EQ(verifyState(results, &count), cosret::OK);
        EXPECT_EQ(results[0].record.index, 6u);
        EXPECT_EQ(results[1].record.index, 9u);
    }
    // Room for one of two fingers is refused, and the count is set to the two entries needed so
    // that the caller can retry.
    _COSAPI_VerifyFPResult one[1] = {};
    count = 1;
    EXPECT_EQ(verifyState(one, &count), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 2u);
}

// A failed state exchange or a missing state byte shows up here as UNKOWN, whereas an enrolment
// passes the particular error on. Failures while fetching the fingers do keep their own code.
TEST_F(AsyncKeyTest, MatchesThatEndOtherwiseNameNoFingers) {
    struct Case {
        const char* name;
        std::vector<KeyAnswer> worker;
        COSAPI_RET expected;
    };
    const Case cases[] = {
        {"without authentication",
         {KeyAnswer::state(0xF8), KeyAnswer::reply({3})},
         cosret::DEV_FP_VERIFY_OK_WITHOUT_AUTH},
        {"state exchange fails", {KeyAnswer::fail(cosret::COMMUNICATE_FAIL)}, cosret::UNKOWN},
        {"state without its byte", {KeyAnswer::reply({})}, cosret::UNKOWN},
        // A match whose fingers could not be fetched is not a success without fingers.
        {"fingers not fetched",
         {KeyAnswer::state(0xF1), KeyAnswer::fail(cosret::COMMUNICATE_FAIL)},
         cosret::COMMUNICATE_FAIL},
        {"fingers refused",
         {KeyAnswer::state(0xF1), KeyAnswer::status(0x6A88)},
         cosret::DEV_DATA_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same key object serves all the cases, so leftovers of the previous script are
        // dropped. The accepted start must also clear the previous result, or settled would return
        // that one at once.
        script().reset();
        script().push(KeyAnswer::reply());
        for (const KeyAnswer& answer : c.worker) {
            script().push(answer);
        }
        ASSERT_EQ(key->verifyFP(device, &ctx, static_cast<unsigned short>(1)), cosret::OK);
        // The preset 7 shows that the count is left alone for these results, including the match
        // without authentication. The status itself can be read twice.
        unsigned long count = 7;
        EXPECT_EQ(settled([&] { return verifyState(nullptr, &count); }), c.expected);
        EXPECT_EQ(verifyState(nullptr, &count), c.expected);
        EXPECT_EQ(count, 7u);
    }
}

TEST_F(AsyncKeyTest, CancelIsWrittenWithoutWaitingForAReply) {
    // The caller's 5000 is not used for a cancel: the request below carries a timeout of 64. An
    // error from writing the command is still passed back.
    ctx.timeout = 5000;
    script().push(KeyAnswer::reply());
    ASSERT_EQ(key->abortFP(device, &ctx), cosret::OK);
    const std::vector<KeyRequest> requests = script().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].op, SendOp::Output);
    EXPECT_EQ(hexOf(requests[0].apdu), "80 F4 00 00 00 00 00");
    EXPECT_EQ(requests[0].crypt, transport.m_curCryptParam);
    EXPECT_EQ(requests[0].context.timeoutEnabled, 1);
    EXPECT_EQ(requests[0].context.timeout, 64u);
    script().push(KeyAnswer::fail(cosret::COMMUNICATE_FAIL));
    EXPECT_EQ(key->abortFP(device, &ctx), cosret::COMMUNICATE_FAIL);
}

// Without the bound and the stop these would wait for the key for ever.
TEST_F(AsyncKeyTest, DestructionEndsWorkersBlockedOnASilentKey) {
    // The key takes both start commands and then says nothing.
    script().setResponder([](const KeyRequest& request) -> std::optional<KeyAnswer> {
        const std::string apdu = hexOf(request.apdu);
        if (apdu.rfind("80 F5", 0) == 0) {
            return KeyAnswer::silent();
        }
        return KeyAnswer::reply();
    });
    // One listing and two start commands make three requests, so a count of five proves that at
    // least two state requests went out before the key is destroyed.
    ASSERT_EQ(key->enrollFP(device, &ctx, nullptr), cosret::OK);
    ASSERT_EQ(key->verifyFP(device, &ctx, static_cast<unsigned short>(3)), cosret::OK);
    ASSERT_TRUE(script().waitForRequests(5));
    key.reset();
    EXPECT_GE(script().requestCount(), 5u);
}

TEST_F(AsyncKeyTest, ANewStartSupersedesAWorkerStillWaiting) {
    // The key stays silent to the first enrolment's worker and completes the second.
    std::atomic<int> lists{0};
    std::atomic<bool> second{false};
    script().setResponder([&](const KeyRequest& request) -> std::optional<KeyAnswer> {
        const std::string apdu = hexOf(request.apdu);
        if (apdu.rfind("80 F6", 0) == 0) {
            // The flag turns true with the second listing, before the second start command is
            // sent, so the new worker's state request is answered with 0xF1. The third listing
            // alone contains 4, which makes it the new finger.
            second = ++lists == 2;
            return KeyAnswer::reply(lists == 3 ? Bytes{2, 4} : Bytes{2});
        }
        if (apdu.rfind("80 F1", 0) == 0) {
            return KeyAnswer::reply();
        }
        return second ? KeyAnswer::state(0xF1) : KeyAnswer::silent();
    });
    ASSERT_EQ(key->enrollFP(device, &ctx, nullptr), cosret::OK);
    // List, start and one state request: the first worker is now waiting on the silent key when
    // the second start arrives.
    ASSERT_TRUE(script().waitForRequests(3));
    ASSERT_EQ(key->enrollFP(device, &ctx, nullptr), cosret::OK);
    _COSAPI_FPRecord out{};
    EXPECT_EQ(settled([&] { return enrolState(&out); }), cosret::OK);
    EXPECT_EQ(out.index, 4u);
}

// A start the key refuses takes nothing over: the stopped worker publishes nothing of its
// own, and the key's operation that was running stays followed to its end.
TEST_F(AsyncKeyTest, ARefusedStartLeavesTheRunningOperationFollowed) {
    struct Case {
        const char* name;
        // Chooses which pair of start and state calls the case goes through.
        bool enrol;
        std::vector<KeyAnswer> restart;  // the answers to the refused start call
        COSAPI_RET refused;
    };
    const Case cases[] = {
        {"enrolment, listing fails",
         true,
         {KeyAnswer::fail(cosret::COMMUNICATE_FAIL)},
         cosret::COMMUNICATE_FAIL},
        {"enrolment, start refused",
         true,
         {KeyAnswer::reply({1}), KeyAnswer::status(0x6A84)},
         cosret::DEV_STORAGE_FULL},
        {"match, start refused", false, {KeyAnswer::status(0x6A81)}, cosret::NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script().reset();
        // The key's operation goes on, silent, until it ends cancelled: the answer to a
        // state request, or to a worker's read of the state answer its transport owes.
        std::atomic<bool> ended{false};
        // State requests and plain reads are answered here, whatever is queued. Returning nullopt
        // leaves the other commands to the queue, so a polling worker cannot use up the answers
        // meant for the refused start.
        script().setResponder([&](const KeyRequest& request) -> std::optional<KeyAnswer> {
            if (request.op != SendOp::Input && hexOf(request.apdu).rfind("80 F5", 0) != 0) {
                return std::nullopt;
            }
            return ended ? KeyAnswer::state(0xF3) : KeyAnswer::silent();
        });
        unsigned long count = 0;
        auto state = [&] { return c.enrol ? enrolState() : verifyState(nullptr, &count); };
        auto start = [&] {
            return c.enrol ? key->enrollFP(device, &ctx, nullptr)
                           : key->verifyFP(device, &ctx, static_cast<unsigned short>(1));
        };
        if (c.enrol) {
            script().push(KeyAnswer::reply({1}));
        }
        script().push(KeyAnswer::reply());
        ASSERT_EQ(start(), cosret::OK);
        // One request beyond those of the start means the worker is already waiting when the
        // second start is made.
        const size_t started = script().requestCount();
        ASSERT_TRUE(script().waitForRequests(started + 1));

        for (const KeyAnswer& answer : c.restart) {
            script().push(answer);
        }
        EXPECT_EQ(start(), c.refused);
        // Still waiting: stopping the worker must not surface as a cancelled or failed operation.
        // Only when the key itself reports 0xF3 does the status change, which shows that its
        // operation is still being followed.
        EXPECT_EQ(state(), cosret::DEV_WAITING);
        ended = true;
        EXPECT_EQ(settled(state), cosret::DEV_OP_CANCEL);
    }
}

// The key behind the UART: its workers read what it sends.
class AsyncUartKeyTest : public AsyncKeyTest {
  protected:
    void SetUp() override {
        AsyncKeyTest::SetUp();
        // Replaces the USB key that the base SetUp built, before any worker has been started on
        // it.
        key = std::make_unique<FPAPI_SKFAdvUartUKey>(&transport);
    }
};

TEST_F(AsyncUartKeyTest, WorkersReadTheKeysMessages) {
    // Starting from an empty list, finger 0 is the new one, so index 0 must count as a real finger
    // and not as none.
    startEnrolment({}, {KeyAnswer::state(0xF1), KeyAnswer::reply({0})});
    _COSAPI_FPRecord out{};
    EXPECT_EQ(settled([&] { return enrolState(&out); }), cosret::OK);
    EXPECT_EQ(out.index, 0u);
    const std::vector<KeyRequest> requests = script().requests();
    // List, start, one read and the closing list. The worker's request is a read with an empty
    // command, as it sends no state request of its own here.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[2].op, SendOp::Input);
    EXPECT_TRUE(requests[2].apdu.empty());
    EXPECT_EQ(requests[2].cmdSet, "CMDSET_UARTUKEYEX");
}

TEST_F(AsyncUartKeyTest, AMalformedMessageIsAnsweredByCancelling) {
    // The two bare replies are for the two cancel commands that follow the malformed message;
    // list, start, read and both cancels make the five requests. The caller sees a cancelled
    // enrolment, not the receive error.
    startEnrolment({1}, {KeyAnswer::fail(cosret::RECEIVE_DATA_INVALID), KeyAnswer::reply(),
                         KeyAnswer::reply()});
    EXPECT_EQ(settled([&] { return enrolState(); }), cosret::DEV_OP_CANCEL);
    const std::vector<KeyRequest> requests = script().requests();
    ASSERT_EQ(requests.size(), 5u);
    for (size_t i : {3, 4}) {
        EXPECT_EQ(requests[i].op, SendOp::Output);
        EXPECT_EQ(hexOf(requests[i].apdu), "80 F4 00 00 00 00 00");
    }

    unsigned long count = 0;
    script().reset();
    // A match meets the same malformed message but ends as UNKOWN, with no cancelled status.
    script().push({KeyAnswer::reply(), KeyAnswer::fail(cosret::RECEIVE_DATA_INVALID)});
    ASSERT_EQ(key->verifyFP(device, &ctx, static_cast<unsigned short>(1)), cosret::OK);
    EXPECT_EQ(settled([&] { return verifyState(nullptr, &count); }), cosret::UNKOWN);
}

}  // namespace

namespace {

using namespace keytest;

TEST_F(KeyTest, SerialKeysFollowTheirMatchesAsWell) {
    BaseAPIEx_SerialFPModule transport;
    FPAPI_SKFAdvSerial key(&transport);
    script().push({KeyAnswer::reply(), KeyAnswer::state(0xF1), KeyAnswer::reply({5})});
    ASSERT_EQ(key.verifyFP(device, &ctx, static_cast<const _COSAPI_VerifyFPMessage*>(nullptr)),
              cosret::OK);
    // Waits until start, state and fingers have been asked for. A reply for the cancel queued any
    // earlier could be taken by the worker instead.
    ASSERT_TRUE(script().waitForRequests(3));
    script().push(KeyAnswer::reply());
    unsigned long count = 0;
    COSAPI_RET ret = cosret::DEV_WAITING;
    for (int i = 0; i < 4000 && ret == cosret::DEV_WAITING; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ret = key.getVerifyFPState(device, &ctx, nullptr, nullptr, &count);
    }
    EXPECT_EQ(ret, cosret::OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(key.abortFP(device, &ctx), cosret::OK);
    const std::vector<KeyRequest> requests = script().requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].op, keydouble::SendOp::Output);
    EXPECT_EQ(requests[3].framing.kind, "serial");
}

// The serial transport counts the replies it owes: a worker whose state exchange gave up
// reads on for that state rather than asking again.
TEST_F(KeyTest, ASerialKeysWorkerReadsOnForALateState) {
    BaseAPIEx_SerialFPModule transport;
    FPAPI_SKFAdvSerial key(&transport);
    // The silence answers the worker's first state command and the last entry its following read.
    // Had the worker sent the command again, the request checked below would be a Command and not
    // an Input.
    script().push(
        {KeyAnswer::reply({1}), KeyAnswer::reply(), KeyAnswer::silent(), KeyAnswer::state(0xF4)});
    ASSERT_EQ(key.enrollFP(device, &ctx, nullptr), cosret::OK);
    COSAPI_RET ret = cosret::DEV_WAITING;
    for (int i = 0; i < 4000 && ret == cosret::DEV_WAITING; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ret = key.getEnrollFPState(device, &ctx, nullptr, nullptr);
    }
    EXPECT_EQ(ret, cosret::DEV_FP_NO_FINGER);
    const std::vector<KeyRequest> requests = script().requests();
    // At least four, because the worker may already have asked for the next state after publishing
    // 0xF4.
    ASSERT_GE(requests.size(), 4u);
    EXPECT_EQ(requests[2].op, keydouble::SendOp::Command);
    EXPECT_EQ(hexOf(requests[2].apdu), "80 F5 00 00 00 00 00");
    EXPECT_EQ(requests[3].op, keydouble::SendOp::Input);
    // The late state answers the earlier command, so the read has to use the same channel as that
    // command.
    EXPECT_EQ(requests[3].crypt, requests[2].crypt);
}

}  // namespace
