/*
 * Answers device library calls from values that a test sets beforehand, and records what was
 * called so that the test can check it afterwards. Calls that take a context go through one noting
 * step, which keeps their names in order and the time limit each was given. Connection,
 * information, update and list calls then take their result from a queue, while the others return
 * a fixed one. Fingerprint lists and deletions work on one shared record list, so a deletion shows
 * in the next ordinary list read.
 */
#ifndef TESTS_UNIT_SERVICE_FAKEDEVICELIBRARY_H
#define TESTS_UNIT_SERVICE_FAKEDEVICELIBRARY_H

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/DeviceLibrary.h"

namespace svctest {

// A stand-in for the device library: a scripted module with a record list. Every
// call is noted by name; results queued for a call are used up in order, then the
// call succeeds.
class FakeDeviceLibrary : public DeviceLibrary {
  public:
    // One fingerprint on the module, which can be listed or deleted either by its slot or by its
    // template bytes.
    struct ModuleRecord {
        uint64_t slot;
        std::vector<unsigned char> data;
    };

    std::vector<_COSAPI_ENUM_ELEMENT> devices;
    std::deque<COSAPI_RET> connectResults;
    std::deque<COSAPI_RET> infoResults;
    // Used by updateCOS alone; downloadCOS succeeds whatever is queued here.
    std::deque<COSAPI_RET> updateResults;
    // Handed out whole on a successful information call, whichever flags were asked for.
    _COSAPI_DevInfo info{};
    // Gets one entry per information call, including those that then fail.
    std::vector<unsigned int> infoFlags;
    // Enrolling adds nothing here, so a test puts in the records it wants listed; deleteFP takes
    // them out.
    std::vector<ModuleRecord> records;
    // Lists answered in place of `records`, one per list read, as reads out of step give
    // them, and the results of the list reads to come.
    std::deque<std::vector<ModuleRecord>> strayLists;
    std::deque<COSAPI_RET> listResults;
    // How long each list read takes, as a read that waits out its limit does.
    std::chrono::milliseconds listTakes{0};
    // Runs while each connection is made, before it answers.
    std::function<void()> duringConnect;
    // Names in call order. Deletions carry the record as well, such as "delete 3".
    std::vector<std::string> calls;
    // The calls that gave the module's answer no time limit.
    std::vector<std::string> unlimited;
    // The time limit of each kind of call (its name's first word), as last made.
    std::map<std::string, uint64_t> limits;
    // Successful connections minus disconnections, so it is back at 0 when each handle was closed
    // exactly once.
    int openHandles = 0;
    uint64_t slept = 0;

    static _COSAPI_ENUM_ELEMENT element(uint32_t cosType, const char* name) {
        _COSAPI_ENUM_ELEMENT e{};
        e.nCOSType = static_cast<_COSAPI_COSTYPE>(cosType);
        // Copying one byte less than the field holds leaves the last byte zero from the
        // initialisation above, so a name that is too long is cut but still terminated.
        std::strncpy(e.szDevName, name, sizeof(e.szDevName) - 1);
        return e;
    }
    // Compares the whole text: "delete" does not count an entry "delete 3".
    size_t count(const std::string& call) const {
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }

    COSAPI_RET enumDevice(const _cosDeviceContext*, _COSAPI_ENUM_ELEMENT* out,
                          unsigned long* count) override {
        calls.push_back("enum");
        // The caller's capacity is saved before the count is overwritten with the number of
        // devices. A size query with a null list and a list that is too small thus both learn the
        // number needed: with room for 1 and 2 devices present, the call fails and the count reads
        // 2.
        const unsigned long capacity = *count;
        *count = devices.size();
        if (out == nullptr) {
            return cosret::OK;
        }
        if (capacity < devices.size()) {
            return cosret::BUFFER_TOO_SMALL;
        }
        std::copy(devices.begin(), devices.end(), out);
        return cosret::OK;
    }
    COSAPI_RET connect(const _COSAPI_ENUM_ELEMENT*, const _cosDeviceContext* ctx,
                       void** handle) override {
        note("connect", ctx);
        // The call is already noted but its result not yet taken, so the hook can still queue the
        // result of this very connection.
        if (duringConnect) {
            duringConnect();
        }
        const COSAPI_RET ret = next(connectResults);
        if (ret == cosret::OK) {
            // Only a successful connection counts as open and yields a handle. The handle is just
            // a non-null pointer, since the calls in this class ignore the one they are given.
            ++openHandles;
            *handle = this;
        }
        return ret;
    }
    COSAPI_RET disConnect(void*, const _cosDeviceContext* ctx) override {
        note("disconnect", ctx);
        --openHandles;
        return cosret::OK;
    }
    COSAPI_RET setLibraryConfigure(int) override { return cosret::OK; }
    COSAPI_RET getDeviceInfo(void*, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* out) override {
        note("info", ctx);
        infoFlags.push_back(flags);
        // The output is cleared even when the queued result is a failure, so a caller never sees
        // values left from an earlier call.
        const COSAPI_RET ret = next(infoResults);
        *out = _COSAPI_DevInfo{};
        if (ret == cosret::OK) {
            *out = info;
        }
        return ret;
    }
    COSAPI_RET checkDeviceValid(void*, const _cosDeviceContext* ctx) override {
        note("check", ctx);
        return cosret::OK;
    }
    COSAPI_RET switchSerialParameter(void*, const _cosDeviceContext* ctx, unsigned int,
                                     unsigned char, unsigned char, unsigned char,
                                     unsigned char) override {
        note("switch", ctx);
        return cosret::OK;
    }
    COSAPI_RET setUSBSelectiveSuspend(void*, const _cosDeviceContext* ctx, unsigned long) override {
        note("suspend", ctx);
        return cosret::OK;
    }
    COSAPI_RET toLoader(void*, const _cosDeviceContext* ctx) override {
        note("toLoader", ctx);
        return cosret::OK;
    }
    COSAPI_RET toLoaderV2(void*, const _cosDeviceContext* ctx) override {
        note("toLoaderV2", ctx);
        return cosret::OK;
    }
    COSAPI_RET updateCOS(void*, const _cosDeviceContext* ctx, const unsigned char*, unsigned long,
                         COSAPI_ProgressCallback, void*) override {
        note("update", ctx);
        return next(updateResults);
    }
    COSAPI_RET downloadCOS(void*, const _cosDeviceContext* ctx, const unsigned char*, unsigned long,
                           COSAPI_ProgressCallback, void*) override {
        note("download", ctx);
        return cosret::OK;
    }
    COSAPI_RET clearCOS(void*, const _cosDeviceContext* ctx) override {
        note("clear", ctx);
        return cosret::OK;
    }
    COSAPI_RET calibrateFP(void*, const _cosDeviceContext* ctx) override {
        note("calibrate", ctx);
        return cosret::OK;
    }
    COSAPI_RET enrollFP(void*, const _cosDeviceContext* ctx,
                        const _COSAPI_EnrollFPMessage*) override {
        note("enroll", ctx);
        return cosret::OK;
    }
    COSAPI_RET getEnrollFPState(void*, const _cosDeviceContext* ctx, _COSAPI_FPRecord*) override {
        note("enroll-state", ctx);
        // The enrolment never finishes and the record is not filled in, so a caller that polls has
        // to stop by its own limit or abort.
        return cosret::DEV_WAITING;
    }
    COSAPI_RET verifyFP(void*, const _cosDeviceContext* ctx,
                        const _COSAPI_VerifyFPMessage*) override {
        note("verify", ctx);
        return cosret::OK;
    }
    COSAPI_RET getVerifyFPState(void*, const _cosDeviceContext* ctx, _COSAPI_VerifyFPResult*,
                                unsigned long*) override {
        note("verify-state", ctx);
        // As with enrolment, the state stays at waiting and neither output is written.
        return cosret::DEV_WAITING;
    }
    COSAPI_RET abortFP(void*, const _cosDeviceContext* ctx) override {
        note("abort", ctx);
        return cosret::OK;
    }
    // A list preset to data records gets the templates, any other the slots.
    COSAPI_RET getFPList(void*, const _cosDeviceContext* ctx, _COSAPI_FPRecord* out,
                         unsigned long* count) override {
        note("list", ctx);
        std::this_thread::sleep_for(listTakes);
        // A queued failure returns before a stray list is taken, so that list remains for the next
        // read that succeeds.
        const COSAPI_RET ret = next(listResults);
        if (ret != cosret::OK) {
            return ret;
        }
        std::vector<ModuleRecord> answer = records;
        // A stray list replaces the answer once and leaves the records alone. It is used up even
        // if the caller's array then turns out too small.
        if (!strayLists.empty()) {
            answer = strayLists.front();
            strayLists.pop_front();
        }
        // Unlike the device enumeration, this refusal leaves the count at the caller's capacity
        // and does not tell how many entries are needed.
        if (*count < answer.size()) {
            return cosret::BUFFER_TOO_SMALL;
        }
        for (size_t i = 0; i < answer.size(); ++i) {
            // The type is read from the caller's array, so the entries must be initialised before
            // the call. It is looked at entry by entry.
            if (out[i].type == COSAPI_FPRECORD_DATA) {
                COSAPI_InitFPRecord_Data(&out[i], answer[i].data.data(), answer[i].data.size());
            } else {
                COSAPI_InitFPRecord_Index(&out[i], answer[i].slot);
            }
        }
        *count = answer.size();
        return cosret::OK;
    }
    COSAPI_RET deleteFP(void*, const _cosDeviceContext* ctx, const _COSAPI_FPRecord* list,
                        unsigned long n) override {
        // Each entry is noted separately, so deleting two records gives two notes and an empty
        // list gives none. All records that match an entry go, and an entry without a match is no
        // error.
        for (unsigned long i = 0; i < n; ++i) {
            note("delete " + describe(list[i]), ctx);
            records.erase(
                std::remove_if(records.begin(), records.end(),
                               [&](const ModuleRecord& r) { return matches(r, list[i]); }),
                records.end());
        }
        return cosret::OK;
    }
    // Only adds up the time without waiting: pauses of 100 and 200 give 300 at once. The delay of
    // a list read, by contrast, is a real one.
    void sleep(uint32_t milliseconds) override { slept += milliseconds; }

  protected:
    void note(const std::string& call, const _cosDeviceContext* ctx) {
        calls.push_back(call);
        checkLimit(call, ctx);
    }
    // Notes a call whose context leaves the module's answer without a time limit.
    void checkLimit(const std::string& call, const _cosDeviceContext* ctx) {
        std::lock_guard<std::mutex> hold(m_limitMutex);
        // The key is the text before the first space, so "delete 3" and "delete 4" share the entry
        // "delete" and the later one wins. A name without a space is kept whole. A null context is
        // stored as 0.
        limits[call.substr(0, call.find(' '))] = ctx == nullptr ? 0 : ctx->timeout;
        // A limit counts only if it is both enabled and not zero. The limit stored above is the
        // raw value, so a disabled limit of 500 shows as 500 there and still puts the call on this
        // list.
        if (ctx == nullptr || ctx->timeoutEnabled == 0 || ctx->timeout == 0) {
            unlimited.push_back(call);
        }
    }

  private:
    // Held while the limits and the list of unlimited calls are updated together.
    std::mutex m_limitMutex;
    // Takes the oldest queued result, so a queue holding one failure makes the first call fail and
    // the second succeed.
    static COSAPI_RET next(std::deque<COSAPI_RET>& results) {
        if (results.empty()) {
            return cosret::OK;
        }
        const COSAPI_RET ret = results.front();
        results.pop_front();
        return ret;
    }
    // A record given by index is compared by slot, any other by its bytes. The lengths are
    // compared first, which keeps the byte comparison from running past the end of the shorter
    // template.
    static bool matches(const ModuleRecord& r, const _COSAPI_FPRecord& record) {
        return record.type == COSAPI_FPRECORD_INDEX
                   ? r.slot == record.index
                   : r.data.size() == record.length &&
                         std::equal(r.data.begin(), r.data.end(), record.data);
    }
    // Gives "3" for slot 3 and "data512" for a template of 512 bytes. Templates of equal length
    // get the same text, so the notes cannot tell them apart.
    static std::string describe(const _COSAPI_FPRecord& record) {
        return record.type == COSAPI_FPRECORD_INDEX ? std::to_string(record.index)
                                                    : "data" + std::to_string(record.length);
    }
};

}  // namespace svctest

#endif
