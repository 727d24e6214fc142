#ifndef COSAPI_KEYS_KEYAPDU_H
#define COSAPI_KEYS_KEYAPDU_H

#include "COSAPI/DeviceContext.h"
#include "COSAPI/protocol/ApduCommand.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdSet.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// One command of the fingerprint keys, before a command set encodes it.
struct KeyApdu {
    unsigned char cla = 0x80;
    unsigned char ins = 0;
    unsigned char p1 = 0;
    unsigned char p2 = 0;
    unsigned int form = 2;  // ISO case: 1 header only, 2 Le, 3 data, 4 data and Le
    const unsigned char* data = nullptr;
    unsigned long lc = 0;
    unsigned long le = 0;
    bool readsData = false;  // the reply's data are wanted, not only its status word

    // Case 2 with Le 0: as much as the key returns.
    static KeyApdu expect(unsigned char cla, unsigned char ins, unsigned char p1, bool readsData);
    // Case 3.
    static KeyApdu carry(unsigned char cla, unsigned char ins, unsigned char p1,
                         const unsigned char* data, unsigned long lc);
    // Case 4: data out and `le` bytes of reply data wanted.
    static KeyApdu carryExpect(unsigned char cla, unsigned char ins, unsigned char p1,
                               const unsigned char* data, unsigned long lc, unsigned long le);
};

// What came back: the status word and, when asked for, the data.
struct KeyReply {
    unsigned short sw = 0;
    protocol::Bytes data;
};

COSAPI_RET composeKeyApdu(ApduCommand& command, const KeyApdu& apdu);
// The data a reply set received, bounded by its buffer.
void takeKeyReply(const CmdSet& set, unsigned short sw, KeyReply* reply);

// One exchange through a key transport with a request and a reply set of `Cmd` and the
// caller's framing parameter. Returns the compose or transport result; the status word
// is the caller's to map.
template <class Cmd, class Param, class Transport>
COSAPI_RET keyExchange(Transport* transport, void* device, const _cosDeviceContext* context,
                       const CmdCryptParam* crypt, Param* param, const KeyApdu& apdu,
                       KeyReply* reply) {
    Cmd request;
    Cmd answer;
    COSAPI_RET ret = composeKeyApdu(request, apdu);
    if (ret == cosret::OK && apdu.readsData) {
        ret = answer.resetInData();
    }
    if (ret == cosret::OK) {
        ret = transport->sendCommand(device, context, crypt, nullptr, param, &request, &answer);
    }
    if (ret == cosret::OK) {
        takeKeyReply(answer, answer.m_sw, reply);
    }
    return ret;
}

// The same with a framing parameter of `Param` made for the exchange.
template <class Cmd, class Param, class Transport>
COSAPI_RET keyExchange(Transport* transport, void* device, const _cosDeviceContext* context,
                       const CmdCryptParam* crypt, const KeyApdu& apdu, KeyReply* reply) {
    Param param{};
    return keyExchange<Cmd>(transport, device, context, crypt, &param, apdu, reply);
}

// The command written, no reply read.
template <class Cmd, class Param, class Transport>
COSAPI_RET keyOutput(Transport* transport, void* device, const _cosDeviceContext* context,
                     const CmdCryptParam* crypt, const KeyApdu& apdu) {
    Cmd request;
    Param param{};
    COSAPI_RET ret = composeKeyApdu(request, apdu);
    if (ret == cosret::OK) {
        ret = transport->sendOutput(device, context, crypt, nullptr, &param, &request);
    }
    return ret;
}

// A reply of the key taken in by `read(Param*, Cmd*)`, nothing written.
template <class Cmd, class Param, class Read>
COSAPI_RET keyRead(Read read, KeyReply* reply) {
    Cmd answer;
    Param param{};
    COSAPI_RET ret = answer.resetInData();
    if (ret == cosret::OK) {
        ret = read(&param, &answer);
    }
    if (ret == cosret::OK) {
        takeKeyReply(answer, answer.m_sw, reply);
    }
    return ret;
}

// The reply an exchange gave up on, read on for; nothing written (the transport keeps
// count of the replies it owes).
template <class Cmd, class Param, class Transport>
COSAPI_RET keyReadOwed(Transport* transport, void* device, const _cosDeviceContext* context,
                       const CmdCryptParam* crypt, KeyReply* reply) {
    return keyRead<Cmd, Param>(
        [&](Param* param, Cmd* answer) {
            return transport->readOwedReply(device, context, crypt, param, answer);
        },
        reply);
}

// The key's next message read, nothing written.
template <class Cmd, class Param, class Transport>
COSAPI_RET keyInput(Transport* transport, void* device, const _cosDeviceContext* context,
                    const CmdCryptParam* crypt, KeyReply* reply) {
    return keyRead<Cmd, Param>(
        [&](Param* param, Cmd* answer) {
            return transport->sendInput(device, context, crypt, nullptr, param, answer);
        },
        reply);
}

#endif
