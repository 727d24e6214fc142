#ifndef COSAPI_FPMODULE_MOCCOMMANDRULES_H
#define COSAPI_FPMODULE_MOCCOMMANDRULES_H

#include <cstdint>
#include <functional>
#include <optional>

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/DeviceContext.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/ProtocolBytes.h"
#include "COSAPI/protocol/RecvParser_SModule.h"

struct _AutoModuleSysParam;
class COSFeature_FPModule;

// How the match-on-chip families, whatever their transport, turn records into module
// command bytes and module replies into records.
namespace moc {

// Module commands that several families send.
constexpr unsigned char kCmdDeleteSlots = 0x0C;
constexpr unsigned char kCmdDeleteAll = 0x0D;
constexpr unsigned char kCmdSlotTableBios = 0x1E;
constexpr unsigned char kCmdSlotTable = 0x1F;
constexpr unsigned char kCmdFrame = 0x22;
constexpr unsigned char kCmdEnroll = 0x31;
constexpr unsigned char kCmdCalibrate = 0x40;
constexpr unsigned char kCmdImage = 0x43;  // 0x43 + image type
constexpr unsigned char kCmdSysParam = 0xA1;
constexpr unsigned char kCmdCompare = 0xA3;
constexpr unsigned char kCmdState = 0xF1;
constexpr unsigned char kCmdAbort = 0xF2;

// A slot table covers 256 slots.
constexpr size_t kSlotTableSize = 32;
// A match result: the matched slot (2), the second word (2).
constexpr size_t kMatchResultSize = 4;
// The highest slot of the commands that carry one byte per slot.
constexpr uint64_t kMaxNarrowSlot = 0xFF;

// Whether an answer of `length` data bytes with the mapped status `status` can be the
// answer to `command`, where the command fixes the answer's form: a command that only
// starts, stops or deletes is answered by its status alone, a slot table holds 256 slots,
// and a state answer carries at most a match result.
bool answerFits(unsigned char command, COSAPI_RET status, size_t length);

// The slot a caller's record names, or ARGUMENTBAD.
using SlotOf = std::function<COSAPI_RET(const _COSAPI_FPRecord*, uint64_t*)>;

// Slot of an index record; ARGUMENTBAD for another record or a slot beyond 16 bits.
COSAPI_RET indexSlot(const _COSAPI_FPRecord* record, uint64_t* slot);
// Makes `record` an index record of `slot`, dropping a data buffer it held.
COSAPI_RET makeIndexRecord(_COSAPI_FPRecord* record, uint64_t slot);
// The 0x31 data for a message whose target slot is `slot`.
protocol::Bytes enrollData(uint64_t slot, const _COSAPI_EnrollFPMessage& message);

// Whether the module's feature record (null until read) allows a match against a list.
bool listMatchAllowed(const COSFeature_FPModule* feature);

// The command (0x32 or 0x33) and data that start a match. NOT_SUPPORTED for a list
// without `listAllowed`; ARGUMENTBAD for another mode, a missing list or a slot that
// does not fit its field.
COSAPI_RET matchStart(const _COSAPI_VerifyFPMessage& message, bool listAllowed,
                      const SlotOf& slotOf, unsigned char* command, protocol::Bytes* data);

// Runs `action` for the slot of each record in order; a record that names no slot is
// ARGUMENTBAD, and the first failure ends the walk.
using SlotAction = std::function<COSAPI_RET(uint64_t slot)>;
COSAPI_RET forEachSlot(const _COSAPI_FPRecord* records, unsigned long count, const SlotOf& slotOf,
                       const SlotAction& action);

// The data of 0x0C; ARGUMENTBAD for a first slot beyond 16 bits.
COSAPI_RET deleteData(unsigned long first, unsigned long number, protocol::Bytes* data);

// Fills a match result from the matched slot and the second word.
using MatchFill = std::function<COSAPI_RET(uint16_t slot, uint16_t word)>;
// A match answer: RECEIVE_DATA_INVALID when fewer than 4 bytes came; otherwise
// `fill` runs when a result is `wanted`, and `*count` := 1 once all went well.
COSAPI_RET takeMatch(const protocol::Bytes& reply, bool wanted, const MatchFill& fill,
                     unsigned long* count);

// The occupied slots of an occupancy bitmap as index records, ascending: a null
// `records` asks for the number; a short array gets the number and 0xFFFFFFFF.
COSAPI_RET slotRecords(const protocol::Bytes& table, _COSAPI_FPRecord* records,
                       unsigned long* count);

// The system-parameter block from its reply; RECEIVE_DATA_INVALID when it is short.
COSAPI_RET readSysParam(const protocol::Bytes& reply, _AutoModuleSysParam* out);

// Reads a reply with `read(answer)` and maps its status; `reply`, when given, gets
// the reply's data bytes. An answer that cannot be `command`'s, when given, is
// RECEIVE_DATA_INVALID.
template <class Read>
COSAPI_RET takeReply(protocol::Bytes* reply, Read read,
                     std::optional<unsigned char> command = std::nullopt) {
    CmdSet_SModule answer;
    if (reply != nullptr) {
        COSAPI_RET ret = answer.resetInData();
        if (ret != cosret::OK) {
            return ret;
        }
    }
    COSAPI_RET ret = read(answer);
    if (ret != cosret::OK) {
        return ret;
    }
    const COSAPI_RET status = RecvParser_SModule::receiveData2COSRet(answer.m_status);
    if (command && !answerFits(*command, status, answer.m_inDataLen)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    if (reply != nullptr) {
        reply->assign(answer.m_inData.get(), answer.m_inData.get() + answer.m_inDataLen);
    }
    return status;
}

// Composes `command`, sends it with `send(request, answer)` and takes the reply.
template <class Send>
COSAPI_RET runCommand(unsigned char command, const protocol::Bytes& data, protocol::Bytes* reply,
                      Send send) {
    CmdSet_SModule request;
    COSAPI_RET ret = request.compose(command, data.empty() ? nullptr : data.data(), data.size());
    if (ret != cosret::OK) {
        return ret;
    }
    return takeReply(
        reply, [&](CmdSet_SModule& answer) { return send(request, answer); }, command);
}

}  // namespace moc

#endif
