#ifndef COSAPI_MANAGEMENT_MODULEDEVAPI_H
#define COSAPI_MANAGEMENT_MODULEDEVAPI_H

#include <memory>

#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/api/DevAPI.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/RecvParser_SModule.h"

// How a module family fills the device information block.
struct WBFDevInfoRules {
    unsigned int supported = 0;  // the flags the family offers
    // The module commands run on a copy of the caller's context with a 2000 ms timeout.
    bool ownTimeout = true;
    // Slot range and touch counts from the module (0xA1, 0xB7); otherwise the fixed
    // 1000 slots from 0 and the counts below.
    bool fromModule = true;
    uint32_t maxEnrollCount = 0;
    uint32_t minEnrollCount = 0;
    // The product id always comes from 0xA7, whatever the feature table says.
    bool productIdByCommand = false;
};

// What the device APIs of the fingerprint modules that speak the one-byte module command
// set share, whatever line the module sits on: the connection's transport (not owned),
// the reply parser and the module's feature table, the device information, the raw
// commands and the firmware clear; and the module commands that the families offer in
// different classes. `Transport` carries the module packets with a fresh `Param` framing
// record per command, and keeps the channel record and the feature table the fingerprint
// API reads. The variable-argument forms take their arguments in the order DevAPI.h
// gives; the typed forms are what they forward to.
template <class Transport, class Param>
class ModuleDevAPI : public DevAPI {
  public:
    using TransportType = Transport;

    ~ModuleDevAPI() override;

    COSAPI_RET getSupportedDevInfo(unsigned int* mask) override;
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    COSAPI_RET clearCOS(void* dev, const _cosDeviceContext* ctx, ...) override;
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;
    COSAPI_RET sendCommandEx(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                             ...) override;
    // Two caller values that are not read, then the form: 1, and 3 where the family has it;
    // any other form is ARGUMENTBAD with nothing sent.
    COSAPI_RET toLoader(void* dev, const _cosDeviceContext* ctx, ...) override;

    // Raw module packet (from its header on) out, the raw reply body back, plain.
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, const unsigned char* command,
                           unsigned long length, unsigned char* reply, unsigned long* replyLength);
    // Type 1: as sendCommand; type 2: a byte stream.
    COSAPI_RET sendCommandEx(void* dev, const _cosDeviceContext* ctx, _COSAPI_CMDSET_TYPE type,
                             const unsigned char* command, unsigned long length,
                             unsigned char* reply, unsigned long* replyLength);
    // Erases the module's firmware so that it restarts into its boot loader.
    COSAPI_RET clearUserCOS(void* dev, const _cosDeviceContext* ctx);

  protected:
    ModuleDevAPI(Transport* baseAPI, const WBFDevInfoRules& rules, bool secondLoaderForm);

    // Rules of the families that do not match on the chip: a fixed slot range, fixed
    // touch counts and the caller's context as it is.
    static WBFDevInfoRules hostRules(unsigned int supported, uint32_t maxEnrollCount,
                                     uint32_t minEnrollCount);

    COSAPI_RET checkObjects() const;
    // One module command; `channel` sends it under the transport's active channel key.
    // By default one exchange on the context as it is given.
    virtual COSAPI_RET run(void* dev, const _cosDeviceContext* ctx, bool channel,
                           unsigned char command, const unsigned char* data, unsigned long length,
                           CmdSet_SModule& reply);
    // run for a command whose answer has a form that another command's answer fits as
    // well, so that a copy of an earlier answer could pass for it: on a link with the
    // family's check, the check's answer must come right after it (BaseAPIEx::confirmReply);
    // when something else came first, the command goes once more on the link the check put
    // in step, and a second such answer is RECEIVE_DATA_INVALID.
    COSAPI_RET runConfirmed(void* dev, const _cosDeviceContext* ctx, bool channel,
                            unsigned char command, const unsigned char* data, unsigned long length,
                            CmdSet_SModule& reply);

    // Reads serial number and version, fills the feature table, lends it to the transport
    // and stores the module's channel IV. The channel stays as it was.
    COSAPI_RET attachFeatures(void* dev, const _cosDeviceContext* ctx, _COSAPI_COSTYPE type);
    // The two halves of attachFeatures.
    COSAPI_RET attachIdentity(void* dev, const _cosDeviceContext* ctx, _COSAPI_COSTYPE type);
    COSAPI_RET readChannelIv(void* dev, const _cosDeviceContext* ctx);
    // A reply still waiting from an earlier user of the module must not be taken for the
    // answer to the first command of this connection: one read of 32 ms takes it off.
    void takeWaitingReply(void* dev, const _cosDeviceContext* ctx);
    // The connection set-up: the transport's lock, a waiting reply taken off when
    // `takeWaiting`, then attachFeatures, once more when the identity's reply did not fit.
    COSAPI_RET setUp(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                     unsigned long length, _COSAPI_COSTYPE type, bool takeWaiting = false);
    // The to-loader form the caller chose.
    COSAPI_RET toLoaderForm(void* dev, const _cosDeviceContext* ctx, int form);
    // The to-loader command with a 4-byte guard word, plain. By default it waits for the
    // module's answer and returns every failure.
    virtual COSAPI_RET switchToLoader(void* dev, const _cosDeviceContext* ctx,
                                      const unsigned char* guard);
    // The to-loader command only written, under `crypt`: the module restarts into its
    // loader at once and sends no answer, so the result is the write's.
    COSAPI_RET writeLoaderSwitch(void* dev, const _cosDeviceContext* ctx,
                                 const CmdCryptParam* crypt, const unsigned char* guard);

    COSAPI_RET formatModule(void* dev, const _cosDeviceContext* ctx);
    COSAPI_RET signOnModule(void* dev, const _cosDeviceContext* ctx, const unsigned char* data,
                            unsigned long length, unsigned char* signature,
                            unsigned long* signatureLength);
    COSAPI_RET installChannelKey(void* dev, const _cosDeviceContext* ctx, const unsigned char* key,
                                 unsigned long length);
    COSAPI_RET importChannelKey(void* dev, const _cosDeviceContext* ctx, const unsigned char* data,
                                unsigned long length);

    Transport* m_baseAPI;
    std::unique_ptr<RecvParser_SModule> m_recvParser;
    std::unique_ptr<COSFeature_FPModule> m_features;
    // What the typed sendCommand answers for a null command or reply length.
    COSAPI_RET m_rawArgumentFault = cosret::BASEAPI_INVALID;
    // A channel key goes to the module only when its feature table says it takes one;
    // otherwise the key is offered whatever the table says.
    bool m_keyNeedsFeature = true;
    // A channel key that the module's feature table says it does not exchange is still
    // installed on the host side, unsent.
    bool m_hostSideKey = false;
    // The 128-byte data of the firmware clear.
    const unsigned char* m_clearFirmwareGuard;

  private:
    // A reply that did not fit its command: the transport is told (BaseAPIEx::doubtReply).
    // RECEIVE_DATA_INVALID.
    COSAPI_RET misfit();
    // Whether a status is one only the state request of an operation gives (an operation
    // still running, or cancelled): no other command's answer.
    static bool answersState(COSAPI_RET ret);
    COSAPI_RET readIdentity(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                            _COSAPI_DevInfo* info);
    COSAPI_RET readCounts(void* dev, const _cosDeviceContext* ctx, _COSAPI_DevInfo* info);
    COSAPI_RET readProductId(void* dev, const _cosDeviceContext* ctx, _COSAPI_DevInfo* info);
    COSAPI_RET readVersionText(void* dev, const _cosDeviceContext* ctx, _COSAPI_DevInfo* info);
    COSAPI_RET readChipId(void* dev, const _cosDeviceContext* ctx, _COSAPI_DevInfo* info);
    // SM2-encrypts the key under the family key and hands it to the module (0xB5).
    COSAPI_RET sendChannelKey(void* dev, const _cosDeviceContext* ctx, const unsigned char* key,
                              unsigned long length);
    // The key, at most the buffer's size, becomes the transport's active channel key.
    void installKey(const unsigned char* key, unsigned long length);
    COSAPI_RET rawExchange(void* dev, const _cosDeviceContext* ctx, _COSAPI_CMDSET_TYPE type,
                           const unsigned char* command, unsigned long length, unsigned char* reply,
                           unsigned long* replyLength);

    WBFDevInfoRules m_infoRules;
    bool m_secondLoaderForm;
};

#endif
