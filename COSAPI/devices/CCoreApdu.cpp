/*
 * Runs one exchange with the card under the transport's current crypt parameters and maps the
 * status word.
 */
#include "COSAPI/devices/CCoreApdu.h"

#include "COSAPI/protocol/BaseAPIEx_CCore.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/RecvParser_SKF.h"

// `transport` must not be null: its m_curCryptParam is read at once.
COSAPI_RET ccoreCommand(BaseAPIEx_CCore* transport, void* dev, const _cosDeviceContext* ctx,
                        const KeyApdu& apdu, KeyReply* reply) {
    // The caller's APDU is const, so a copy gets the flag.
    KeyApdu withData = apdu;
    withData.readsData = true;
    KeyReply answer;
    const COSAPI_RET ret = keyExchange<CmdSet_UKeyEx, ProtocalParam_CCore>(
        transport, dev, ctx, transport->m_curCryptParam, withData, &answer);
    // If the exchange itself fails, `reply` is left untouched; a card error status still fills it.
    if (ret != cosret::OK) {
        return ret;
    }
    if (reply != nullptr) {
        *reply = answer;
    }
    return RecvParser_SKF::receiveData2COSRet(answer.sw);
}
