/*
 * Matches a finger against a set of stored templates on the host. verifyFP opens an algorithm
 * session, turns the request into m_candidates and sets the module waiting; the caller then polls
 * getVerifyFPState, which takes one image per call. Once a usable image arrives, its features are
 * compared with the candidates' templates in turn, and a match may write a learned template back
 * to its slot. Waiting statuses keep the candidates for the next poll, while other outcomes, a
 * match included, release them and abort the module.
 */
#include <cinttypes>
#include <exception>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOHG3FPModule.h"
#include "COSAPI/fpmodule/LocalStorage_MOH.h"
#include "COSAPI/fpmodule/RoroRetConvert.h"
#include "algorithm/api/RoroAlgorithmAPI.h"

COSAPI_RET FPAPI_WBFMOHG3FPModule::buildCandidates(const _COSAPI_VerifyFPMessage& message) {
    freeCandidates();
    // A range is expanded into single slots: start index 4 with count 3 gives 4, 5 and 6. A count
    // of zero gives an empty list, which getVerifyFPState later answers with DEV_STATE_INVALID. A
    // range whose start is not an index falls through to ARGUMENTBAD.
    if (message.mode == COSAPI_VERIFY_RANGE && message.start.type == COSAPI_FPRECORD_INDEX) {
        m_candidates.resize(message.count);
        for (uint64_t i = 0; i < message.count; ++i) {
            COSAPI_InitFPRecord_Index(&m_candidates[i],
                                      static_cast<unsigned long>(message.start.index + i));
        }
        return cosret::OK;
    }
    if (message.mode != COSAPI_VERIFY_LIST || message.list == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    m_candidates.resize(message.count);
    for (uint64_t i = 0; i < message.count; ++i) {
        COSAPI_InitFPRecord(&m_candidates[i]);
        COSAPI_RET ret = COSAPI_CopyFPRecord(&m_candidates[i], &message.list[i]);
        if (ret != cosret::OK) {
            freeCandidates();
            return ret;
        }
    }
    return cosret::OK;
}

COSAPI_RET FPAPI_WBFMOHG3FPModule::verifyFP(void* dev, const _cosDeviceContext* ctx,
                                            const _COSAPI_VerifyFPMessage* message) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    if (message == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    uninit_algorithm(false);
    ret = init_algorithm(false);
    if (ret != cosret::OK) {
        return ret;
    }
    // The caller's count sizes the vector, so resize can throw std::length_error as well as
    // std::bad_alloc; both end as a status.
    try {
        ret = buildCandidates(*message);
    } catch (const std::exception&) {  // a list longer than memory holds
        freeCandidates();
        ret = cosret::HOST_MEMORY;
    }
    if (ret == cosret::OK) {
        ret = startCapture(dev, ctx);
    }
    if (ret != cosret::OK) {
        freeCandidates();
        return ret;
    }
    m_seenWaiting = false;
    return cosret::OK;
}

COSAPI_RET FPAPI_WBFMOHG3FPModule::getVerifyFPState(void* dev, const _cosDeviceContext* ctx,
                                                    const _COSAPI_GetFPStatusParam*,
                                                    _COSAPI_VerifyFPResult* result,
                                                    unsigned long* count) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && count == nullptr) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret == cosret::OK && (!m_algorithmStarted || m_candidates.empty())) {
        ret = cosret::DEV_STATE_INVALID;
    }
    if (ret == cosret::OK) {
        ret = verifyOneImage(dev, ctx, result, count);
    }
    // To the caller a missing or partial finger is the same as waiting: the candidates stay and
    // the next poll tries again.
    if (ret == cosret::DEV_FP_NO_FINGER || ret == cosret::DEV_FP_NOT_FULL_FINGER) {
        return cosret::DEV_WAITING;
    }
    if (ret == cosret::DEV_WAITING || ret == cosret::DEV_FP_WAIT_FINGEROFF) {
        return ret;
    }
    // Reached for OK as well as for errors, a null count among them. Unlike in enrolment, a bad
    // image also ends the operation, and the caller has to begin again with verifyFP.
    freeCandidates();
    abortLimited(dev, ctx);
    return ret;
}

COSAPI_RET FPAPI_WBFMOHG3FPModule::verifyOneImage(void* dev, const _cosDeviceContext* ctx,
                                                  _COSAPI_VerifyFPResult* result,
                                                  unsigned long* count) {
    Image image;
    COSAPI_RET ret = captureImage(dev, ctx, image);
    // Until captureImage has answered DEV_WAITING once since verifyFP, good images are still
    // captured and pre-processed but go no further.
    if (ret == cosret::DEV_WAITING) {
        m_seenWaiting = true;
    }
    if (ret == cosret::OK) {
        ret = preProcessImage(false, image);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // A finger already on the sensor when the verification started is not taken.
    if (!m_seenWaiting) {
        return cosret::DEV_WAITING;
    }
    // The probe does not depend on the stored templates: it is extracted once for all.
    std::vector<unsigned char> feature(G3_VERIFY_TEMPLATE_CAPACITY, 0);
    _extract_info extraction{};
    extraction.image = image.data();
    extraction.template_out = feature.data();
    extraction.width = extraction.width_copy = static_cast<int32_t>(m_scaledWidth);
    extraction.height = extraction.height_copy = static_cast<int32_t>(m_scaledHeight);
    extraction.template_capacity = G3_VERIFY_TEMPLATE_CAPACITY;
    const int extracted = extract_feature(&extraction);
    ret = roro_ret_convert(extracted);
    if (ret != cosret::OK) {
        return ret;
    }
    // One buffer serves all candidates, since copies of request share the pointer; takeMatch has
    // to store its contents before the next candidate is verified.
    std::vector<unsigned char> learned(G3_ENROLL_TEMPLATE_MAX, 0);
    _verify_info_ request{};
    request.verify_template = feature.data();
    request.verify_template_length = extraction.template_length;
    request.updated_template_out = learned.data();
    request.extract_status = extracted;
    request.finger_index = -1;
    request.second_pass = 0;
    request.learning_allowed = 1;
    unsigned long matches = 0;
    // The loop does not stop at the first match. On entry *count is the room in result, on success
    // the number of matches, which can be larger: room for 1 and 3 matching slots fill one result
    // and return 3. When nothing matches, *count stays as it was.
    for (const _COSAPI_FPRecord& candidate : m_candidates) {
        ret = matchCandidate(candidate, request, result, *count, &matches);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    if (matches == 0) {
        return cosret::DEV_FP_COMMON_ERROR;
    }
    *count = matches;
    return cosret::OK;
}

COSAPI_RET FPAPI_WBFMOHG3FPModule::matchCandidate(const _COSAPI_FPRecord& candidate,
                                                  const _verify_info_& request,
                                                  _COSAPI_VerifyFPResult* result,
                                                  unsigned long capacity, unsigned long* matches) {
    MOHRecord* read = nullptr;
    COSAPI_RET ret = m_templates->readRecord(&candidate, &read);
    if (ret != cosret::OK) {
        return skipCandidate(candidate, ret);
    }
    const MOHRecordPtr stored(read);
    const unsigned char* storedTemplate = stored->templateData();
    // The algorithm gets a writable copy, so the stored record stays as read for takeMatch.
    std::vector<unsigned char> enrolled(storedTemplate, storedTemplate + stored->templateLength());
    unsigned char* templates[1] = {enrolled.data()};
    int32_t sizes[1] = {static_cast<int32_t>(enrolled.size())};
    _verify_init_ loaded{templates, sizes, 1};
    ret = roro_ret_convert(verify_init(&loaded));
    if (ret != cosret::OK) {
        return skipCandidate(candidate, ret);
    }
    // A fresh copy per candidate keeps output fields such as template_updated from carrying over
    // to the next one.
    _verify_info_ info = request;
    // A verify that does not give OK is simply no match: ret still holds the OK of verify_init,
    // and the caller's loop goes on.
    if (roro_ret_convert(verify(&info)) == cosret::OK) {
        ret = takeMatch(candidate, stored.get(), info, result, capacity, matches);
    }
    // Pairs with the successful verify_init above, also when takeMatch has failed.
    verify_uninit();
    return ret;
}

COSAPI_RET FPAPI_WBFMOHG3FPModule::skipCandidate(const _COSAPI_FPRecord& candidate,
                                                 COSAPI_RET status) {
    if (m_skippedSlots.insert(candidate.index).second) {
        CommUtil_RecLog("COSAPI", 2, __FILE__, __func__, __LINE__,
                        "template of slot %" PRIu64 " unusable (%s), skipped", candidate.index,
                        COSCommon_GetCOSReturnString(status));
    }
    return cosret::OK;
}

COSAPI_RET FPAPI_WBFMOHG3FPModule::takeMatch(const _COSAPI_FPRecord& candidate,
                                             const MOHRecord* stored, const _verify_info_& info,
                                             _COSAPI_VerifyFPResult* result, unsigned long capacity,
                                             unsigned long* matches) {
    // A null or full result array is no error: the match is still counted and its learned template
    // still written.
    if (result != nullptr && *matches < capacity) {
        COSAPI_RET ret = COSAPI_CopyFPRecord(&result[*matches].record, &candidate);
        if (ret != cosret::OK) {
            return ret;
        }
        result[*matches].extraValue = 0;
    }
    // The upper bound is the size of the buffer verifyOneImage provides, so a longer reported
    // length is never read; such a match counts without an update.
    if (info.template_updated != 0 && info.updated_template_length > 0 &&
        info.updated_template_length <= G3_ENROLL_TEMPLATE_MAX) {
        MOHRecord* copy = nullptr;
        COSAPI_RET ret = LocalStorage_MOH::copyMOHRecord(
            stored, info.updated_template_out,
            static_cast<unsigned long>(info.updated_template_length), &copy);
        const MOHRecordPtr learned(copy);
        if (ret == cosret::OK) {
            ret = m_templates->writeRecord(&candidate, learned.get());
        }
        // The file is replaced whole or not at all: the old template stays, and the
        // match is still a match.
        if (ret != cosret::OK) {
            CommUtil_RecLog("COSAPI", 1, __FILE__, __func__, __LINE__,
                            "learned template of slot %" PRIu64 " not written (%s)",
                            candidate.index, COSCommon_GetCOSReturnString(ret));
        }
    }
    ++*matches;
    return cosret::OK;
}
