#ifndef COSAPI_PROTOCOL_BASEAPIEX_HIDKEY_H
#define COSAPI_PROTOCOL_BASEAPIEX_HIDKEY_H

#include <functional>
#include <memory>

#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_HIDKey.h"
#include "COSAPI/protocol/NamedMutexHold.h"
#include "COSAPI/protocol/ProtocalParam_HIDKey.h"
#include "COSAPI/protocol/ProtocolBytes.h"
#include "COSAPI/protocol/SteppedLink.h"

class COSFeature_FPModule;

// The transport of the devices that speak in fixed-size HID reports. A frame goes out
// cut into reports (the first carries its length, the others a sequence byte) and the
// reply comes back the same way. A named mutex made from the device path serialises
// the exchanges of every connection to one device within the process. Replies carry no
// tag of their command: an exchange first puts the link in step (see ReplyStep), a
// reply that does not come in time is owed and one that does not fit puts the link in
// doubt.
class BaseAPIEx_HIDKey : public protocol::SteppedLink {
  public:
    static constexpr unsigned long kKeyBufferSize = 128;

    BaseAPIEx_HIDKey();
    // Every command's m_readTrailer is replaced by `readTrailer`.
    explicit BaseAPIEx_HIDKey(unsigned char readTrailer);
    ~BaseAPIEx_HIDKey() override;
    BaseAPIEx_HIDKey(const BaseAPIEx_HIDKey&) = delete;
    BaseAPIEx_HIDKey& operator=(const BaseAPIEx_HIDKey&) = delete;

    COSAPI_RET initCommunicateMutex(const unsigned char* devicePath, unsigned long length) override;

    // One exchange under the device's mutex; `control` is not read. A set `param` may
    // have its m_readTrailer replaced (see the constructor).
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* context,
                           const CmdCryptParam* crypt, const CmdControlParam* control,
                           ProtocalParam_HIDKey* param, const CmdSet* command, CmdSet* reply);
    // The exchange does not come apart here: both answer NOT_SUPPORTED.
    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* context,
                          const CmdCryptParam* crypt, const CmdControlParam* control,
                          ProtocalParam_HIDKey* param, const CmdSet* command);
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* context, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_HIDKey* param,
                         CmdSet* reply);

    // Whether `param` leaves room for frame bytes in every report and a frame of
    // `length` bytes fits the first report's length field.
    static bool reportable(const ProtocalParam_HIDKey* param, unsigned long length);
    // Writes a frame of at most 65,535 bytes as reports.
    COSAPI_RET write_report(void* device, const _cosDeviceContext* context,
                            ProtocalParam_HIDKey* param, const unsigned char* data,
                            unsigned long length);
    // Reads one reply's reports into `buffer`; `length` holds its capacity on entry and
    // the reply's length on return.
    COSAPI_RET read_report(void* device, const _cosDeviceContext* context,
                           ProtocalParam_HIDKey* param, unsigned char* buffer,
                           unsigned long* length);

    // The halves of one exchange under the device's mutex, for the link's step check (see
    // ModuleLink), which reads past the replies before its own as the link catches up: a
    // command written, a reply read and unframed.
    COSAPI_RET writeCommand(void* device, const _cosDeviceContext* context,
                            const CmdCryptParam* crypt, ProtocalParam_HIDKey* param,
                            const CmdSet* command);
    COSAPI_RET readReply(void* device, const _cosDeviceContext* context, const CmdCryptParam* crypt,
                         ProtocalParam_HIDKey* param, CmdSet* reply);

    // One reply in the reports of the last exchange's record.
    COSAPI_RET dropReply(void* device, const _cosDeviceContext* context, uint64_t waitMs) override;

    unsigned char m_trailerOverride = 0;
    unsigned char m_trailerValue = 0;
    // Named-mutex handle; null until initCommunicateMutex succeeds.
    void* m_commMutex = nullptr;
    // Points at m_cryptParam once a channel key is agreed; null for a plain channel.
    CmdCryptParam* m_curCryptParam = nullptr;
    CmdCryptParam m_cryptParam;
    // Kept here for the fingerprint API of the HID modules; the transport never reads it.
    COSFeature_FPModule* m_feature = nullptr;

  protected:
    // Writes `frame` and reads the reply into `answer`, whose size is its capacity;
    // `length` receives the reply's length.
    using ReportExchange = std::function<COSAPI_RET(
        const protocol::Bytes& frame, protocol::Bytes& answer, unsigned long& length)>;

    // One exchange under the device's mutex: frames `command`, puts the link in step,
    // runs `exchange` and unframes the reply; a set `param` may have its m_readTrailer
    // replaced first.
    COSAPI_RET framedExchange(void* device, const _cosDeviceContext* context,
                              const CmdCryptParam* crypt, ProtocalParam_HIDKey* param,
                              const CmdSet* command, CmdSet* reply, const ReportExchange& exchange);
    // The step is kept under the device's mutex, as the exchanges are.
    void underReadLock(const std::function<void()>& work) override {
        protocol::NamedMutexHold hold(m_commMutex);
        work();
    }

  private:
    // Frames `command` for the reports of `param` and keeps their layout; ARGUMENTBAD when
    // the reports cannot carry it.
    COSAPI_RET frameFor(const CmdCryptParam* crypt, ProtocalParam_HIDKey* param,
                        const CmdSet* command, protocol::Bytes& frame);
    // A set `param` has its m_readTrailer replaced (see the constructor).
    void takeTrailer(ProtocalParam_HIDKey* param) const;
    // Unframes the reply of `length` bytes in `answer`, read for `role`.
    COSAPI_RET unframe(const CmdCryptParam* crypt, ProtocalParam_HIDKey* param,
                       protocol::Bytes& answer, unsigned long length, CmdSet* reply,
                       protocol::ReplyFor role);
    void keepLayout(const ProtocalParam_HIDKey& param);

    // The report layout of the last exchange, which its late reply comes in; null before
    // the first. Under the device's mutex, as the two below.
    std::unique_ptr<ProtocalParam_HIDKey> m_layout;
    // The exchange at hand wrote its whole frame ...
    bool m_written = false;
    // ... and read this many reports.
    unsigned long m_reportsCame = 0;
};

#endif
