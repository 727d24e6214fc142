/*
 * Drives a fingerprint key with short commands: enrolment, match and deletion each send a fixed
 * text, while the other requests built here are a header only. A match is followed by polling, one
 * state exchange per getVerifyFPState call, and an unfinished state comes back as the return
 * value. A sensor image takes three stages that getSensorImage runs in order: capture polls until
 * the key reports a block count, readImage fetches that many blocks, and abortFP ends the
 * operation.
 */
#include "COSAPI/devices/FPAPI_Key.h"

#include <cstring>

#include "COSAPI/protocol/BaseAPIEx.h"

using namespace hid_key_fp;

namespace {

constexpr unsigned char kInsCancel = 0x10;
constexpr unsigned char kInsCapture = 0x77;
// With P1 0 this instruction asks for the capture state, with P1 1 for the image block whose
// number is in P2.
constexpr unsigned char kInsImage = 0x78;

// The texts go out as their 13 bytes, without a terminator.
constexpr char kEnrollText[] = "u2f enroll fp";
constexpr char kVerifyText[] = "u2f verify fp";
constexpr char kDeleteText[] = "u2f delete fp";

// P1 stays 0 for enrolment and match; deleteFP uses it to pick the slot.
KeyApdu textApdu(unsigned char ins, unsigned char p1, const char* text) {
    return KeyApdu::carry(kCla, ins, p1, reinterpret_cast<const unsigned char*>(text),
                          std::strlen(text));
}

// Header only; the reply's data are kept when `readsData`.
KeyApdu bare(unsigned char ins, unsigned char p1, unsigned char p2, bool readsData) {
    // P2 is set afterwards because expect does not take it; readImage puts the block number there.
    KeyApdu apdu = KeyApdu::expect(kCla, ins, p1, readsData);
    apdu.p2 = p2;
    apdu.form = 1;
    return apdu;
}

// On these states capture polls again; on any other, OK included, it stops.
bool stillCapturing(COSAPI_RET state) {
    return state == cosret::DEV_WAITING || state == cosret::DEV_FP_NO_FINGER ||
           state == cosret::DEV_FP_NOT_FULL_FINGER || state == cosret::DEV_FP_WAIT_FINGEROFF;
}

}  // namespace

KeyApdu FPAPI_Key::enrollApdu() const {
    return textApdu(kInsEnroll, 0, kEnrollText);
}

COSAPI_RET FPAPI_Key::verifyFP(void* device, const _cosDeviceContext* context,
                               const _COSAPI_VerifyFPMessage*) {
    return checkedCommand(device, context, textApdu(kInsVerify, 0, kVerifyText), false);
}

// The caller repeats this call for as long as the returned state says the match is unfinished. The
// message parameters are ignored, and no result record is written.
COSAPI_RET FPAPI_Key::getVerifyFPState(void* device, const _cosDeviceContext* context,
                                       const _COSAPI_GetFPStatusParam*, _COSAPI_VerifyFPResult*,
                                       unsigned long* count) {
    COSAPI_RET ret = countCheck(memberCheck(), count);
    if (ret != cosret::OK) {
        return ret;
    }
    COSAPI_RET state = cosret::OK;
    ret = readState(device, context, 1, &state);
    if (ret != cosret::OK) {
        return ret;
    }
    // The key does not name the matched template.
    if (state == cosret::OK) {
        *count = 0;
    }
    return state;
}

COSAPI_RET FPAPI_Key::abortFP(void* device, const _cosDeviceContext* context) {
    return checkedCommand(device, context, bare(kInsCancel, 0, 0, false), false);
}

COSAPI_RET FPAPI_Key::getFPList(void* device, const _cosDeviceContext* context,
                                _COSAPI_FPRecord* records, unsigned long* count) {
    COSAPI_RET ret = countCheck(memberCheck(), count);
    if (ret != cosret::OK) {
        return ret;
    }
    KeyReply reply;
    ret = command(device, context, listApdu(), false, &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // Each reply byte is one slot: a reply of 02 05 makes two records, for slots 2 and 5.
    return handOutRecords(reply.data.size(), records, count, [&](unsigned long i) {
        return setIndexRecord(&records[i], reply.data[i]);
    });
}

COSAPI_RET FPAPI_Key::deleteFP(void* device, const _cosDeviceContext* context,
                               const _COSAPI_FPRecord* records, unsigned long count) {
    COSAPI_RET ret = memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    // A null list is accepted whatever `count` holds, so this test has to come before the one that
    // refuses an empty list.
    if (records == nullptr) {
        return command(device, context, textApdu(kInsDelete, 0, kDeleteText), false, nullptr);
    }
    // P1 is the slot plus one and P1 0 deletes every template: each record is checked
    // before the first deletion.
    if (count == 0) {
        return cosret::ARGUMENTBAD;
    }
    for (unsigned long i = 0; i < count; ++i) {
        if (records[i].type != COSAPI_FPRECORD_INDEX || records[i].index > kHighestDeletableSlot) {
            return cosret::ARGUMENTBAD;
        }
    }
    // The loop stops at the first failure, and slots deleted before it stay deleted. Slot 4 goes
    // out as P1 5; an index of 255 would become 256 and be cut to 0, so the limit checked above
    // must stay below 255.
    for (unsigned long i = 0; i < count && ret == cosret::OK; ++i) {
        const auto p1 = static_cast<unsigned char>(records[i].index + 1);
        ret = command(device, context, textApdu(kInsDelete, p1, kDeleteText), false, nullptr);
    }
    return ret;
}

COSAPI_RET FPAPI_Key::capture(void* device, const _cosDeviceContext* context,
                              unsigned long* blocks) {
    // When the start command fails, the loop is skipped and its error is returned at the end.
    COSAPI_RET ret = command(device, context, bare(kInsCapture, 0, 0, false), true, nullptr);
    for (unsigned long poll = 0; ret == cosret::OK && poll < kMaxCapturePolls; ++poll) {
        KeyReply reply;
        ret = command(device, context, bare(kInsImage, 0, 0, true), true, &reply);
        if (ret != cosret::OK) {
            return ret;
        }
        if (reply.data.empty()) {
            return cosret::RECEIVE_DATA_INVALID;
        }
        const COSAPI_RET state = RecvParser_SKF::fpState2COSRet(reply.data[0]);
        if (stillCapturing(state)) {
            continue;
        }
        if (state != cosret::OK) {
            return state;
        }
        // An unfinished state may come as a single byte, but a finished one must bring the block
        // count in a second byte.
        if (reply.data.size() < 2) {
            return cosret::IN_DATA_INVALID;
        }
        *blocks = reply.data[1];
        return cosret::OK;
    }
    // Here `ret` is still OK only if every poll answered with an unfinished state, which is
    // reported as a timeout.
    return ret != cosret::OK ? ret : cosret::DEV_TIMEOUT;
}

COSAPI_RET FPAPI_Key::readImage(void* device, const _cosDeviceContext* context,
                                unsigned long blocks, unsigned char* image, unsigned long* length) {
    // Blocks are gathered here first, so a failed read leaves the caller's buffer untouched. The
    // count comes from one reply byte: at most 255 blocks, or 867000 bytes, are reserved, and each
    // block number fits in P2.
    protocol::Bytes whole;
    whole.reserve(blocks * kImageBlockSize);
    for (unsigned long i = 0; i < blocks; ++i) {
        KeyReply reply;
        COSAPI_RET ret = command(
            device, context, bare(kInsImage, 1, static_cast<unsigned char>(i), true), true, &reply);
        if (ret != cosret::OK) {
            return ret;
        }
        // A shorter block is accepted and the next one follows it directly, so the image length is
        // the sum of what arrived.
        if (reply.data.size() > kImageBlockSize) {
            return cosret::IN_DATA_INVALID;
        }
        whole.insert(whole.end(), reply.data.begin(), reply.data.end());
    }
    return protocol::copyOut(whole, image, length);
}

COSAPI_RET FPAPI_Key::getSensorImage(void* device, const _cosDeviceContext* context,
                                     unsigned char type, unsigned char* image,
                                     unsigned long* length) {
    COSAPI_RET ret = memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    // Nothing has started yet, so a refused call sends no cancel either.
    if (length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (type != kImageType) {
        return cosret::NOT_SUPPORTED;
    }
    // The capture, the block reads and the cancel all run on this one context, set up from the
    // caller's.
    _cosDeviceContext local{};
    BaseAPIEx::init_cosctx(context, &local);
    unsigned long blocks = 0;
    ret = capture(device, &local, &blocks);
    if (ret == cosret::OK) {
        ret = readImage(device, &local, blocks, image, length);
    }
    // The key is left idle whatever the capture came to.
    abortFP(device, &local);
    // The cancel's own result is dropped, so the caller sees how the capture or the read ended.
    return ret;
}
