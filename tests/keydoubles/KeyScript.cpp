/*
 * Plays the device's side for the transport doubles: it records each request and returns a
 * scripted answer. serveRequest() turns a transport call into a KeyRequest with the command
 * flattened to bytes, and KeyScript::serve() stores it, picks an answer and lets answer() carry it
 * out. The responder is asked first, then the queue, then the default. One mutex guards all script
 * state, and m_changed wakes both tests that wait for requests and silent answers that wait for
 * release(). As the script is a single shared instance, reset() is what separates one test from
 * the next.
 */
#include "tests/keydoubles/KeyScript.h"

#include <chrono>

#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_Reader.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/CmdSet_UKeyBin.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/CmdSet_UartUKeyEx.h"

namespace keydouble {

namespace {

// The result tells whether the command is of this type, not whether it could be serialized: a
// matching set that fails gives true and no bytes, which keeps the caller from trying other types.
// A null command matches no type.
template <class Set>
bool trySerialize(const CmdSet* command, Bytes* out) {
    const auto* set = dynamic_cast<const Set*>(command);
    if (set == nullptr) {
        return false;
    }
    unsigned long length = 0;
    // The first call, without a buffer, asks for the length; the second writes the bytes.
    if (set->serialize(nullptr, &length) == cosret::OK) {
        out->resize(length);
        if (set->serialize(out->data(), &length) != cosret::OK) {
            out->clear();
        }
    }
    return true;
}

// The bytes of the sets that hold no APDU: a byte stream, or a module command's
// command byte and data.
Bytes plainBytes(const CmdSet* command) {
    if (const auto* set = dynamic_cast<const CmdSet_BinStream*>(command)) {
        return set->m_data == nullptr ? Bytes() : Bytes(set->m_data, set->m_data + set->m_dataLen);
    }
    if (const auto* set = dynamic_cast<const CmdSet_UKeyBin*>(command)) {
        return set->m_data;
    }
    if (const auto* set = dynamic_cast<const CmdSet_SModule*>(command)) {
        Bytes bytes{set->m_cmd};
        if (set->m_data != nullptr) {
            bytes.insert(bytes.end(), set->m_data, set->m_data + set->m_dataLen);
        }
        return bytes;
    }
    return {};
}

bool keepsWholeReply(const CmdSet* reply) {
    return dynamic_cast<const CmdSet_BinStream*>(reply) != nullptr ||
           dynamic_cast<const CmdSet_UKeyBin*>(reply) != nullptr;
}

// A reader command as its three header bytes and its data.
bool tryReader(const CmdSet* command, Bytes* out) {
    const auto* set = dynamic_cast<const CmdSet_Reader*>(command);
    if (set == nullptr) {
        return false;
    }
    out->assign(set->m_header, set->m_header + sizeof(set->m_header));
    if (set->m_data != nullptr) {
        out->insert(out->end(), set->m_data, set->m_data + set->m_dataLen);
    }
    return true;
}

bool setStatusWord(CmdSet* reply, uint16_t sw) {
    if (auto* set = dynamic_cast<CmdSet_Reader*>(reply)) {
        set->m_sw = sw;
        return true;
    }
    if (auto* set = dynamic_cast<CmdSet_UKeyEx*>(reply)) {
        set->m_sw = sw;
        return true;
    }
    if (auto* set = dynamic_cast<CmdSet_UartUKeyEx*>(reply)) {
        set->m_sw = sw;
        return true;
    }
    if (auto* set = dynamic_cast<CmdSet_SModule*>(reply)) {
        // A module reply has a one-byte status, so only the low byte is kept: 0x9000 becomes 0x00.
        set->m_status = static_cast<unsigned char>(sw);
        return true;
    }
    return false;
}

COSAPI_RET fill(CmdSet* reply, const Bytes& data, uint16_t sw) {
    if (reply == nullptr) {
        return cosret::OK;
    }
    // These sets have no status field, so the status word goes behind the data, high byte first:
    // data 01 02 with 0x9000 is stored as 01 02 90 00.
    if (keepsWholeReply(reply)) {
        Bytes whole = data;
        whole.push_back(static_cast<uint8_t>(sw >> 8));
        whole.push_back(static_cast<uint8_t>(sw));
        return reply->storeInData(whole.data(), whole.size());
    }
    if (!setStatusWord(reply, sw)) {
        return cosret::CMDSET_NOT_SUPPORT;
    }
    return reply->storeInData(data.data(), data.size());
}

}  // namespace

void copyPrefixes(Framing& framing, const unsigned char* send, unsigned long sendLength,
                  const unsigned char* recv, unsigned long recvLength) {
    framing.sendPrefix.assign(send, send + sendLength);
    framing.recvPrefix.assign(recv, recv + recvLength);
}

KeyAnswer KeyAnswer::reply(Bytes data, uint16_t sw) {
    KeyAnswer answer;
    answer.data = std::move(data);
    answer.sw = sw;
    return answer;
}

KeyAnswer KeyAnswer::raw(Bytes bytes) {
    KeyAnswer answer;
    answer.kind = Kind::Raw;
    answer.data = std::move(bytes);
    return answer;
}

KeyAnswer KeyAnswer::fail(COSAPI_RET code) {
    KeyAnswer answer;
    answer.kind = Kind::Failure;
    answer.failure = code;
    return answer;
}

KeyAnswer KeyAnswer::silent() {
    KeyAnswer answer;
    answer.kind = Kind::Silent;
    return answer;
}

KeyScript& KeyScript::instance() {
    static KeyScript script;
    return script;
}

// Until a test scripts something, requests fail with COMMUNICATE_FAIL. Clearing m_released lets
// silent answers block again.
void KeyScript::reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.clear();
    m_requests.clear();
    m_default = KeyAnswer::fail(cosret::COMMUNICATE_FAIL);
    m_responder = nullptr;
    m_released = false;
}

void KeyScript::push(KeyAnswer answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(std::move(answer));
}

void KeyScript::push(std::initializer_list<KeyAnswer> answers) {
    for (const KeyAnswer& answer : answers) {
        // Each push takes the lock itself, so it must not be held here. A request from another
        // thread can be served between two of them.
        push(answer);
    }
}

void KeyScript::setDefault(KeyAnswer answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_default = std::move(answer);
}

void KeyScript::setResponder(Responder responder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_responder = std::move(responder);
}

void KeyScript::release() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Changed under the lock, so that a waiter cannot miss it between testing its condition
        // and going to sleep. It stays set until reset(), so later silent answers end at once.
        m_released = true;
    }
    m_changed.notify_all();
}

std::vector<KeyRequest> KeyScript::requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

size_t KeyScript::requestCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

// Also returns true after release(), even with fewer requests than asked for; false means that the
// time ran out.
bool KeyScript::waitForRequests(size_t count, int seconds) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(seconds),
                              [&] { return m_released || m_requests.size() >= count; });
}

COSAPI_RET KeyScript::serve(KeyRequest request, CmdSet* reply) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Recorded before an answer is chosen, so requests that fail or stay silent are counted too.
    m_requests.push_back(request);
    // The responder runs with the mutex held, so it must not call the script's own locking
    // methods. When it returns an answer, the queue is left as it was.
    std::optional<KeyAnswer> chosen = m_responder ? m_responder(request) : std::nullopt;
    KeyAnswer next = chosen ? *chosen : m_default;
    if (!chosen && !m_answers.empty()) {
        next = std::move(m_answers.front());
        m_answers.pop_front();
    }
    // Notified before the answer is carried out, so a test can see a request whose silent answer
    // is still blocking. The waiter goes on once the lock is released or given up in a wait.
    m_changed.notify_all();
    return answer(next, request, reply, lock);
}

COSAPI_RET KeyScript::answer(const KeyAnswer& answer, const KeyRequest& request, CmdSet* reply,
                             std::unique_lock<std::mutex>& lock) {
    switch (answer.kind) {
        case KeyAnswer::Kind::Reply:
            return fill(reply, answer.data, answer.sw);
        case KeyAnswer::Kind::Raw: {
            // Sets that keep the whole reply get the raw bytes as they are, even fewer than two.
            if (reply != nullptr && keepsWholeReply(reply)) {
                return reply->storeInData(answer.data.data(), answer.data.size());
            }
            if (answer.data.size() < 2) {
                return cosret::RECEIVE_DATA_INVALID;
            }
            // For other sets the last two bytes are the status word: 01 02 90 00 gives n = 2, data
            // 01 02 and status 0x9000.
            const size_t n = answer.data.size() - 2;
            const auto sw = static_cast<uint16_t>(answer.data[n] << 8 | answer.data[n + 1]);
            return fill(reply, Bytes(answer.data.begin(), answer.data.begin() + n), sw);
        }
        case KeyAnswer::Kind::Failure:
            return answer.failure;
        case KeyAnswer::Kind::Silent:
            break;
    }
    // A silent device answers DEV_TIMEOUT after the context's timeout in milliseconds. Without an
    // enabled timeout the call blocks until release(). Both waits give up the mutex, so other
    // threads can go on using the script.
    const bool bounded = request.hasContext && request.context.timeoutEnabled != 0;
    if (bounded) {
        const bool released =
            m_changed.wait_for(lock, std::chrono::milliseconds(request.context.timeout),
                               [this] { return m_released; });
        return released ? cosret::COMMUNICATE_FAIL : cosret::DEV_TIMEOUT;
    }
    m_changed.wait(lock, [this] { return m_released; });
    return cosret::COMMUNICATE_FAIL;
}

COSAPI_RET serveRequest(SendOp op, const void* transport, void* device,
                        const _cosDeviceContext* context, const CmdCryptParam* crypt,
                        const void* control, Framing framing, const CmdSet* command,
                        CmdSet* reply) {
    KeyRequest request;
    request.op = op;
    request.transport = transport;
    request.device = device;
    request.crypt = crypt;
    request.control = control != nullptr;
    request.hasContext = context != nullptr;
    if (context != nullptr) {
        // Copied, as the record outlives the call; the transport, device and crypt pointers are
        // stored as they are.
        request.context = *context;
    }
    request.framing = std::move(framing);
    const CmdSet* named = command != nullptr ? command : reply;
    request.cmdSet = named != nullptr ? named->getName() : "";
    // The first type that matches fills the bytes and ends the chain; plainBytes() handles the
    // rest and gives nothing for a null command or a set it does not know.
    if (!trySerialize<CmdSet_UKeyEx>(command, &request.apdu) &&
        !trySerialize<CmdSet_UartUKeyEx>(command, &request.apdu) &&
        !tryReader(command, &request.apdu)) {
        request.apdu = plainBytes(command);
    }
    return KeyScript::instance().serve(std::move(request), reply);
}

}  // namespace keydouble
