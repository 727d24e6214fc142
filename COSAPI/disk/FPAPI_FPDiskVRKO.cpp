/*
 * Starts an enrolment and polls it. The slot is carried between the two calls in m_enrollSlot,
 * since the finished record is filled from that field and not from the poll's reply.
 */
#include "COSAPI/disk/FPAPI_FPDiskVRKO.h"

#include "COSAPI/protocol/ProtocolBytes.h"

namespace {

constexpr unsigned char kEnrol = 0x01;

}  // namespace

COSAPI_RET FPAPI_FPDiskVRKO::enrollFP(void* dev, const _cosDeviceContext* ctx,
                                      const _COSAPI_EnrollFPMessage* message) {
    COSAPI_RET ret = m_link.checkArgument(message);
    if (ret != cosret::OK) {
        return ret;
    }
    // Refused before m_enrollSlot is written, so a bad request leaves the previous slot in place.
    if (message->target.type != COSAPI_FPRECORD_INDEX) {
        return cosret::ARGUMENTBAD;
    }
    m_enrollSlot = message->target.index;
    return post(dev, ctx, kEnrol, {static_cast<unsigned char>(m_enrollSlot)});
}

COSAPI_RET FPAPI_FPDiskVRKO::getEnrollFPState(void* dev, const _cosDeviceContext* ctx,
                                              const _COSAPI_GetFPStatusParam*,
                                              _COSAPI_FPRecord* record) {
    COSAPI_RET ret = m_link.check();
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_Merrow reply;
    ret = poll(dev, ctx, reply);
    // A null record is allowed: the caller then gets the poll status alone.
    if (ret != cosret::OK || record == nullptr) {
        return ret;
    }
    return setIndexRecord(record, static_cast<unsigned long>(m_enrollSlot));
}
