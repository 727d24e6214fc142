#ifndef TESTS_KEYDOUBLES_KEYSCRIPT_H
#define TESTS_KEYDOUBLES_KEYSCRIPT_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceContext.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdSet.h"

// Test doubles of the key transports. The binary that links them has no real key
// transport: every send operation of BaseAPIEx_HIDKey, BaseAPIEx_SPIKey,
// BaseAPIEx_SerialFPModule and BaseAPIEx_WBFKey lands in the one script below, which
// records the request and answers it. APDU reply sets get the data and the status word;
// byte-stream sets (CMDSET_BINSTREAM, CMDSET_UKEYBIN) the whole reply, a reply's data
// followed by its status word or a raw answer as it stands; module sets (CMDSET_SMODULE)
// the data and the status word's low byte as their status.
namespace keydouble {

using Bytes = std::vector<uint8_t>;

enum class SendOp { Command, Output, Input };

// The framing parameter as the caller built it; fields a transport lacks stay zero.
struct Framing {
    std::string kind;  // "hid", "spi", "serial", "wbf"
    Bytes sendPrefix;
    Bytes recvPrefix;
    unsigned long channelPos = 0;
    unsigned char useChannel = 0;
    unsigned char channel = 0;
    unsigned long timeout = 0;
    unsigned long reportSize = 0;
    unsigned char readTrailer = 0;
    long writeWait = 0;
};

// Copies a parameter's two prefixes.
void copyPrefixes(Framing& framing, const unsigned char* send, unsigned long sendLength,
                  const unsigned char* recv, unsigned long recvLength);

struct KeyRequest {
    SendOp op = SendOp::Command;
    const void* transport = nullptr;
    void* device = nullptr;
    std::string cmdSet;  // name of the request set (of the reply set for an input)
    Bytes apdu;          // the request as its command set encodes it (a reader command: header and
                         // data); none for an input
    const CmdCryptParam* crypt = nullptr;
    bool control = false;
    Framing framing;
    bool hasContext = false;
    _cosDeviceContext context{};
};

// One answer of the key.
struct KeyAnswer {
    enum class Kind { Reply, Raw, Failure, Silent };
    Kind kind = Kind::Reply;
    Bytes data;
    uint16_t sw = 0x9000;
    COSAPI_RET failure = cosret::OK;

    // Data and a status word.
    static KeyAnswer reply(Bytes data = {}, uint16_t sw = 0x9000);
    static KeyAnswer status(uint16_t sw) { return reply({}, sw); }
    // A fingerprint state byte as the only data, status 9000.
    static KeyAnswer state(uint8_t byte) { return reply({byte}); }
    // A module command's status byte and data.
    static KeyAnswer module(uint8_t status, Bytes data = {}) {
        return reply(std::move(data), status);
    }
    // The reply's bytes as the key sends them: data, then SW1 SW2.
    static KeyAnswer raw(Bytes bytes);
    // The transport fails with `code`.
    static KeyAnswer fail(COSAPI_RET code);
    // The key says nothing: the call waits for the context's timeout (DEV_TIMEOUT), or
    // without one until the script is released (COMMUNICATE_FAIL).
    static KeyAnswer silent();
};

class KeyScript {
  public:
    static KeyScript& instance();

    // Forgets requests and answers; the default answer becomes a transport failure.
    void reset();
    void push(KeyAnswer answer);
    void push(std::initializer_list<KeyAnswer> answers);
    // Given once the pushed answers are used up.
    void setDefault(KeyAnswer answer);
    // Asked first for every request, under the script's lock; none: the pushed answers
    // and the default answer it.
    using Responder = std::function<std::optional<KeyAnswer>(const KeyRequest&)>;
    void setResponder(Responder responder);
    // Ends every silent wait now and from now on.
    void release();

    std::vector<KeyRequest> requests() const;
    size_t requestCount() const;
    // Waits until `count` requests have come (or the script is released); false when
    // they did not come within `seconds`.
    bool waitForRequests(size_t count, int seconds = 20) const;

    // The doubles' entry: records `request` and answers into `reply` (may be null).
    COSAPI_RET serve(KeyRequest request, CmdSet* reply);

  private:
    KeyScript() = default;
    COSAPI_RET answer(const KeyAnswer& answer, const KeyRequest& request, CmdSet* reply,
                      std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<KeyAnswer> m_answers;
    KeyAnswer m_default = KeyAnswer::fail(cosret::COMMUNICATE_FAIL);
    Responder m_responder;
    std::vector<KeyRequest> m_requests;
    bool m_released = false;
};

// The doubles' common step: records one send operation and answers it.
COSAPI_RET serveRequest(SendOp op, const void* transport, void* device,
                        const _cosDeviceContext* context, const CmdCryptParam* crypt,
                        const void* control, Framing framing, const CmdSet* command, CmdSet* reply);

}  // namespace keydouble

#endif
