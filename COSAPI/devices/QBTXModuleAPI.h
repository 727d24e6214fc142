#ifndef COSAPI_DEVICES_QBTXMODULEAPI_H
#define COSAPI_DEVICES_QBTXMODULEAPI_H

#include <memory>

#include "COSAPI/api/QBTXAPI.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/ProtocolBytes.h"
#include "COSAPI/protocol/RecvParser_SModule.h"

// The authenticator extension of the fingerprint modules, the same commands on every
// transport: one module command per operation, under the transport's current channel
// key, with a default-made `Param` as the framing parameter.
template <class Transport, class Param>
class QBTXModuleAPI : public QBTXAPI {
  public:
    static constexpr unsigned long kSelfDataSize = 32;
    static constexpr unsigned long kHashSize = 32;
    static constexpr unsigned long kNameFieldSize = 96;

    ~QBTXModuleAPI() override = default;

    COSAPI_RET setSelfData(void* dev, const _cosDeviceContext* ctx, const unsigned char* data,
                           unsigned long length) override;
    COSAPI_RET setTemplate(void* dev, const _cosDeviceContext* ctx, const _COSAPI_FPRecord* record,
                           const unsigned char* data, unsigned long length) override;
    COSAPI_RET getTemplate(void* dev, const _cosDeviceContext* ctx, const _COSAPI_FPRecord* record,
                           unsigned char* buffer, unsigned long* length) override;
    COSAPI_RET setHash(void* dev, const _cosDeviceContext* ctx, const _COSAPI_FPRecord* record,
                       const unsigned char* data, unsigned long length) override;
    COSAPI_RET getHash(void* dev, const _cosDeviceContext* ctx, const _COSAPI_FPRecord* record,
                       unsigned char* buffer, unsigned long* length) override;
    // The name goes out in a zero-padded field that keeps room for its terminator.
    COSAPI_RET setFingerName(void* dev, const _cosDeviceContext* ctx,
                             const _COSAPI_FPRecord* record, const char* name) override;
    // Hands out the name with its terminator; a name that fills the reply without one
    // is taken whole and terminated.
    COSAPI_RET getFingerName(void* dev, const _cosDeviceContext* ctx,
                             const _COSAPI_FPRecord* record, char* name,
                             unsigned long* length) override;
    COSAPI_RET sendFidoCommand(void* dev, const _cosDeviceContext* ctx,
                               const unsigned char* command, unsigned long length,
                               unsigned char* reply, unsigned long* replyLength) override;
    COSAPI_RET setMultiFingerFlag(void* dev, const _cosDeviceContext* ctx,
                                  unsigned char flag) override;
    COSAPI_RET getMultiFingerFlag(void* dev, const _cosDeviceContext* ctx,
                                  unsigned char* flag) override;

  protected:
    explicit QBTXModuleAPI(Transport* baseAPI)
        : m_baseAPI(baseAPI), m_recvParser(new RecvParser_SModule()) {}

    Transport* m_baseAPI;
    std::unique_ptr<RecvParser_SModule> m_recvParser;

  private:
    COSAPI_RET checkObjects() const;
    // checkObjects, then ARGUMENTBAD unless `record` names a slot and the operation's
    // other arguments are given; the slot byte in `slot`.
    COSAPI_RET checkSlotCall(const _COSAPI_FPRecord* record, bool argumentsGiven,
                             unsigned char* slot) const;
    // One command and its mapped status; the reply's data land in `reply` when given,
    // else only its status is read.
    COSAPI_RET run(void* dev, const _cosDeviceContext* ctx, unsigned char command,
                   const protocol::Bytes& data, CmdSet_SModule* reply);
    // Checks the objects, `record` and `length`, then sends the slot byte of `record`;
    // the reply lands in `reply`.
    COSAPI_RET askSlot(void* dev, const _cosDeviceContext* ctx, unsigned char command,
                       const _COSAPI_FPRecord* record, const unsigned long* length,
                       CmdSet_SModule& reply);
    // askSlot, then hands the reply's data out by the size rule.
    COSAPI_RET readOfSlot(void* dev, const _cosDeviceContext* ctx, unsigned char command,
                          const _COSAPI_FPRecord* record, unsigned char* buffer,
                          unsigned long* length);
};

#endif
