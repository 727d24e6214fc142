#ifndef COSAPI_PROTOCOL_BASEAPIEX_SPIKEY_H
#define COSAPI_PROTOCOL_BASEAPIEX_SPIKEY_H

#include <memory>
#include <mutex>

#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_SPIKey.h"
#include "COSAPI/protocol/SteppedLink.h"
#include "COSAPI/protocol/WorkBuffer.h"

namespace serial {
class Reader;
}

class COSFeature_FPModule;

// The transport of the keys behind an SPI byte stream. A command goes out as one
// packet; since the stream marks no packet boundaries, the reply is found by hunting
// for its prefix byte by byte, polling the device until a whole reply has come or the
// record's reply timeout has passed. Output and input each hold a lock of their own.
// Replies carry no tag of their command: an exchange first puts the stream in step (see
// ReplyStep), a reply that does not come in time is owed and one that does not fit puts
// the stream in doubt.
class BaseAPIEx_SPIKey : public protocol::SteppedLink {
  public:
    static constexpr unsigned long kKeyBufferSize = 128;
    // Reads of one prefix hunt, whatever the record's timeout: a device that streams
    // noise, or answers every read with nothing, is given up after as many reads as
    // the reply buffer holds bytes.
    static constexpr unsigned long kMaxHuntReads = 102400;

    BaseAPIEx_SPIKey();
    // `delayMs`: the pause after each reply that was unframed without error.
    explicit BaseAPIEx_SPIKey(unsigned long delayMs);
    ~BaseAPIEx_SPIKey() override;
    BaseAPIEx_SPIKey(const BaseAPIEx_SPIKey&) = delete;
    BaseAPIEx_SPIKey& operator=(const BaseAPIEx_SPIKey&) = delete;

    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* context,
                           const CmdCryptParam* crypt, const CmdControlParam* control,
                           ProtocalParam_SPIKey* param, const CmdSet* command, CmdSet* reply);
    // Frames and writes one command.
    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* context,
                          const CmdCryptParam* crypt, const CmdControlParam* control,
                          ProtocalParam_SPIKey* param, const CmdSet* command);
    // Reads and unframes one reply.
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* context, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_SPIKey* param,
                         CmdSet* reply);

    // One packet as the record of the command at hand delimits it, with the key's own
    // record when none is at hand.
    COSAPI_RET dropReply(void* device, const _cosDeviceContext* context, uint64_t waitMs) override;

    // The first position in `data` from which the data (as far as they reach) open with
    // `pattern`, and how many bytes of it match there. None: DEV_DATA_NOT_FOUND.
    static COSAPI_RET input_header_search(const unsigned char* pattern, unsigned long patternLength,
                                          const unsigned char* data, unsigned long dataLength,
                                          unsigned long* position, unsigned long* matchLength);

    std::recursive_mutex m_outMutex;
    std::recursive_mutex m_inMutex;
    // The work buffers of sendOutput and sendInput, kept for the transport's life.
    // They hold the last command and reply (PINs, deciphered results): wiped when freed.
    protocol::WorkBuffer m_outBuffer;
    protocol::WorkBuffer m_inBuffer;
    CmdCryptParam* m_curCryptParam = nullptr;
    CmdCryptParam m_cryptParam;
    // Nothing of this family sets it.
    COSFeature_FPModule* m_feature = nullptr;
    unsigned long m_delay = 0;

  protected:
    void underReadLock(const std::function<void()>& work) override {
        std::lock_guard<std::recursive_mutex> lock(m_inMutex);
        work();
    }

  private:
    // Reads one reply for `role`.
    COSAPI_RET receive(void* device, const _cosDeviceContext* context, const CmdCryptParam* crypt,
                       ProtocalParam_SPIKey* param, CmdSet* reply, protocol::ReplyFor role);
    // One packet off the stream: the prefix hunted (paced by the record's poll interval
    // and bounded by its timeout from `start` when `paced`), its length and its body;
    // `end` is the offset after its last byte.
    static COSAPI_RET readPacket(serial::Reader& reader, const ProtocalParam_SPIKey& param,
                                 uint64_t start, bool paced, unsigned long* end);

    // The record of the exchange at hand, under m_inMutex; null between exchanges.
    const ProtocalParam_SPIKey* m_layout = nullptr;
};

#endif
