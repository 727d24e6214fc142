/*
 * Adds a channel byte, a timeout taken from the record and one retry to the report layer inherited
 * from BaseAPIEx_HIDKey. sendCommand gives framedExchange a callback that writes a frame and reads
 * its answer; when the read ends in COMMAND_INVALID, the callback flips m_plainChannel and runs
 * both steps again. The flipped byte stays in the object, so later plain commands start on it.
 * write_report and read_report set the channel fields in the caller's own record, not in a copy.
 */
#include "COSAPI/protocol/BaseAPIEx_HIDEWallet.h"

BaseAPIEx_HIDEWallet::BaseAPIEx_HIDEWallet() {
    // The base constructor has already run and may have left its own protocol object here;
    // deleting it first keeps the replacement from leaking it.
    delete m_protocal;
    m_protocal = new CmdProtocal_HIDEWallet();
}

BaseAPIEx_HIDEWallet::BaseAPIEx_HIDEWallet(unsigned char readTrailer) : BaseAPIEx_HIDEWallet() {
    m_trailerOverride = 1;
    m_trailerValue = readTrailer;
}

COSAPI_RET BaseAPIEx_HIDEWallet::switchPalinChannelID() {
    // Two calls restore the starting channel: D0 becomes C0, then D0 again.
    m_plainChannel = m_plainChannel == kPlainChannel ? kOtherPlainChannel : kPlainChannel;
    return cosret::OK;
}

COSAPI_RET BaseAPIEx_HIDEWallet::write_report(void* device, const _cosDeviceContext* context,
                                              const CmdCryptParam* crypt,
                                              ProtocalParam_HIDEWallet* param,
                                              const unsigned char* data, unsigned long length) {
    if (param == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    param->m_useChannel = 1;
    // m_plainChannel is read anew on every write, which is how a switch reaches the resent frame
    // when `crypt` is null.
    param->m_channel = crypt != nullptr ? crypt->m_channel : m_plainChannel;
    // The record's transfer timeout is in force, whatever the caller set.
    const _cosDeviceContext own = timedContext(context, param->m_timeout);
    return BaseAPIEx_HIDKey::write_report(device, &own, param, data, length);
}

COSAPI_RET BaseAPIEx_HIDEWallet::read_report(void* device, const _cosDeviceContext* context,
                                             const CmdCryptParam*, ProtocalParam_HIDEWallet* param,
                                             unsigned char* buffer, unsigned long* length) {
    if (param == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // m_channel is not set here: the record still holds the byte stored by the write before it, so
    // a write and its read should share one record.
    param->m_useChannel = 1;
    // The record's transfer timeout is in force, whatever the caller set.
    const _cosDeviceContext own = timedContext(context, param->m_timeout);
    return BaseAPIEx_HIDKey::read_report(device, &own, param, buffer, length);
}

COSAPI_RET BaseAPIEx_HIDEWallet::sendCommand(void* device, const _cosDeviceContext* context,
                                             const CmdCryptParam* crypt, const CmdControlParam*,
                                             ProtocalParam_HIDEWallet* param, const CmdSet* command,
                                             CmdSet* reply) {
    // `refused`: the device's answer refused the channel; a failed write says nothing of it.
    auto once = [&](const protocol::Bytes& frame, protocol::Bytes& answer, unsigned long& length,
                    bool& refused) {
        refused = false;
        COSAPI_RET ret = write_report(device, context, crypt, param, frame.data(), frame.size());
        // Starts again from the full buffer size on each attempt, since the read is given the
        // address of `length` and may have changed it the first time.
        length = answer.size();
        if (ret != cosret::OK) {
            return ret;
        }
        ret = read_report(device, context, crypt, param, answer.data(), &length);
        refused = ret == cosret::COMMAND_INVALID;
        return ret;
    };
    return framedExchange(
        device, context, crypt, param, command, reply,
        [&](const protocol::Bytes& frame, protocol::Bytes& answer, unsigned long& length) {
            bool refused = false;
            COSAPI_RET ret = once(frame, answer, length, refused);
            if (refused) {
                // Once more on the other plain channel.
                switchPalinChannelID();
                // The same frame goes out again. A second refusal is returned to framedExchange
                // without another switch, so the channel stays flipped even when the retry fails.
                ret = once(frame, answer, length, refused);
            }
            return ret;
        });
}

// Refused without touching the device or the record; sendCommand is the call that pairs a write
// with its read and can therefore retry.
COSAPI_RET BaseAPIEx_HIDEWallet::sendOutput(void*, const _cosDeviceContext*, const CmdCryptParam*,
                                            const CmdControlParam*, ProtocalParam_HIDEWallet*,
                                            const CmdSet*) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET BaseAPIEx_HIDEWallet::sendInput(void*, const _cosDeviceContext*, const CmdCryptParam*,
                                           const CmdControlParam*, ProtocalParam_HIDEWallet*,
                                           CmdSet*) {
    return cosret::NOT_SUPPORTED;
}
