// Stands in for the HID key and e-wallet transports in the binaries that link the key
// doubles.
#include "COSAPI/protocol/BaseAPIEx_HIDEWallet.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "tests/keydoubles/KeyScript.h"

namespace {

// Copies the parameters by value, so that the recorded request keeps what they were at the moment
// of the call even if the caller changes them for the next one. The kind tells the two transports
// apart: the key uses the default, the e-wallet passes its own.
keydouble::Framing hidFraming(const ProtocalParam_HIDKey* param, const char* kind = "hid") {
    keydouble::Framing framing;
    framing.kind = kind;
    // Null parameters are not refused: the request is recorded with its kind, and the other
    // framing fields keep their defaults.
    if (param == nullptr) {
        return framing;
    }
    // The prefix bytes are copied as well, not just their pointers; a length of 0 gives an empty
    // prefix.
    keydouble::copyPrefixes(framing, param->m_sendPrefix.get(), param->m_sendPrefixLen,
                            param->m_recvPrefix.get(), param->m_recvPrefixLen);
    framing.channelPos = param->m_channelPos;
    framing.useChannel = param->m_useChannel;
    framing.channel = param->m_channel;
    framing.timeout = param->m_timeout;
    framing.reportSize = param->m_reportSize;
    framing.readTrailer = param->m_readTrailer;
    return framing;
}

}  // namespace

BaseAPIEx_HIDKey::BaseAPIEx_HIDKey() {
    // The trailing parentheses zero the buffers, so a key or IV read before it is set holds zeros,
    // not leftover memory.
    m_cryptParam.m_key.reset(new unsigned char[kKeyBufferSize]());
    m_cryptParam.m_iv.reset(new unsigned char[kKeyBufferSize]());
}

// The default constructor runs first, so the key buffers exist here too. The override has a flag
// apart from its value, which lets a trailer of 0 count as an override.
BaseAPIEx_HIDKey::BaseAPIEx_HIDKey(unsigned char readTrailer) : BaseAPIEx_HIDKey() {
    m_trailerOverride = 1;
    m_trailerValue = readTrailer;
}

BaseAPIEx_HIDKey::~BaseAPIEx_HIDKey() = default;

// The script's answers come in order: there is nothing to read away, and no check of a
// module runs.
COSAPI_RET BaseAPIEx_HIDKey::dropReply(void*, const _cosDeviceContext*, uint64_t) {
    return cosret::DEV_TIMEOUT;
}

// The send methods below hand their requests straight to the script and do not pass through this
// layer, so a caller that reaches it directly gets a plain refusal.
COSAPI_RET BaseAPIEx_HIDKey::writeCommand(void*, const _cosDeviceContext*, const CmdCryptParam*,
                                          ProtocalParam_HIDKey*, const CmdSet*) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET BaseAPIEx_HIDKey::readReply(void*, const _cosDeviceContext*, const CmdCryptParam*,
                                       ProtocalParam_HIDKey*, CmdSet*) {
    return cosret::NOT_SUPPORTED;
}

// Both arguments are ignored and no mutex is made; the script guards its state with a lock of its
// own.
COSAPI_RET BaseAPIEx_HIDKey::initCommunicateMutex(const unsigned char*, unsigned long) {
    return cosret::OK;
}

// The request is recorded with this object as its transport, so a test can tell which instance
// sent it. The call returns the script's code and blocks for as long as a silent answer lasts.
COSAPI_RET BaseAPIEx_HIDKey::sendCommand(void* device, const _cosDeviceContext* context,
                                         const CmdCryptParam* crypt, const CmdControlParam* control,
                                         ProtocalParam_HIDKey* param, const CmdSet* command,
                                         CmdSet* reply) {
    return keydouble::serveRequest(keydouble::SendOp::Command, this, device, context, crypt,
                                   control, hidFraming(param), command, reply);
}

// There is no reply set to fill: a scripted reply ends as OK with its data and status word
// dropped, while a scripted failure is still returned.
COSAPI_RET BaseAPIEx_HIDKey::sendOutput(void* device, const _cosDeviceContext* context,
                                        const CmdCryptParam* crypt, const CmdControlParam* control,
                                        ProtocalParam_HIDKey* param, const CmdSet* command) {
    return keydouble::serveRequest(keydouble::SendOp::Output, this, device, context, crypt, control,
                                   hidFraming(param), command, nullptr);
}

// There is no command, so the request is recorded with no command bytes and takes its name from
// the reply set.
COSAPI_RET BaseAPIEx_HIDKey::sendInput(void* device, const _cosDeviceContext* context,
                                       const CmdCryptParam* crypt, const CmdControlParam* control,
                                       ProtocalParam_HIDKey* param, CmdSet* reply) {
    return keydouble::serveRequest(keydouble::SendOp::Input, this, device, context, crypt, control,
                                   hidFraming(param), nullptr, reply);
}

BaseAPIEx_HIDEWallet::BaseAPIEx_HIDEWallet() = default;

// The trailer override is kept in the base class, which also allocates the key buffers.
BaseAPIEx_HIDEWallet::BaseAPIEx_HIDEWallet(unsigned char readTrailer)
    : BaseAPIEx_HIDKey(readTrailer) {}

// Flips between two channels: from kPlainChannel the first call gives kOtherPlainChannel and the
// second goes back. Any other value also leads to kPlainChannel.
COSAPI_RET BaseAPIEx_HIDEWallet::switchPalinChannelID() {
    m_plainChannel = m_plainChannel == kPlainChannel ? kOtherPlainChannel : kPlainChannel;
    return cosret::OK;
}

// Repeats the key's version instead of calling it, because the framing must carry the e-wallet's
// kind.
COSAPI_RET BaseAPIEx_HIDEWallet::sendCommand(void* device, const _cosDeviceContext* context,
                                             const CmdCryptParam* crypt,
                                             const CmdControlParam* control,
                                             ProtocalParam_HIDEWallet* param, const CmdSet* command,
                                             CmdSet* reply) {
    return keydouble::serveRequest(keydouble::SendOp::Command, this, device, context, crypt,
                                   control, hidFraming(param, "ewallet"), command, reply);
}

COSAPI_RET BaseAPIEx_HIDEWallet::sendOutput(void* device, const _cosDeviceContext* context,
                                            const CmdCryptParam* crypt,
                                            const CmdControlParam* control,
                                            ProtocalParam_HIDEWallet* param,
                                            const CmdSet* command) {
    return keydouble::serveRequest(keydouble::SendOp::Output, this, device, context, crypt, control,
                                   hidFraming(param, "ewallet"), command, nullptr);
}

// As with the key, an answer meant for this call is taken from the same script, in the order in
// which requests arrive across all transports.
COSAPI_RET BaseAPIEx_HIDEWallet::sendInput(void* device, const _cosDeviceContext* context,
                                           const CmdCryptParam* crypt,
                                           const CmdControlParam* control,
                                           ProtocalParam_HIDEWallet* param, CmdSet* reply) {
    return keydouble::serveRequest(keydouble::SendOp::Input, this, device, context, crypt, control,
                                   hidFraming(param, "ewallet"), nullptr, reply);
}

// The report layer is not reached through the doubles.
COSAPI_RET BaseAPIEx_HIDEWallet::write_report(void*, const _cosDeviceContext*, const CmdCryptParam*,
                                              ProtocalParam_HIDEWallet*, const unsigned char*,
                                              unsigned long) {
    return cosret::NOT_SUPPORTED;
}

// The caller's buffer and length are left untouched.
COSAPI_RET BaseAPIEx_HIDEWallet::read_report(void*, const _cosDeviceContext*, const CmdCryptParam*,
                                             ProtocalParam_HIDEWallet*, unsigned char*,
                                             unsigned long*) {
    return cosret::NOT_SUPPORTED;
}
