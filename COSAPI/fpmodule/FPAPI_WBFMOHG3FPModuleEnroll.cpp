/*
 * Runs an enrolment on the host, one captured image per status call. enrollFP remembers the slot,
 * opens a fresh algorithm session with an enrol context and sets the module waiting for a finger.
 * The caller then repeats getEnrollFPState, which captures, pre-processes and feeds one image to
 * the algorithm, until it returns OK or a status outside enrollGoesOn. By the time it returns OK
 * the finished template has been written to the remembered slot.
 */
#include <initializer_list>

#include "COSAPI/fpmodule/FPAPI_WBFMOHG3FPModule.h"
#include "COSAPI/fpmodule/LocalStorage_MOH.h"
#include "COSAPI/fpmodule/MOCCommandRules.h"
#include "COSAPI/fpmodule/RoroRetConvert.h"
#include "algorithm/api/RoroAlgorithmAPI.h"

namespace {

constexpr int kEnrollCountParameter = 1215;
constexpr int kEnrollModeParameter = 1229;

// The statuses after which an enrolment goes on with the next image.
bool enrollGoesOn(COSAPI_RET status) {
    // A status missing from this list makes getEnrollFPState abort the operation, so a new retry
    // status has to be added here.
    for (COSAPI_RET going :
         {cosret::DEV_WAITING, cosret::DEV_FP_NO_FINGER, cosret::DEV_FP_NOT_FULL_FINGER,
          cosret::DEV_FP_BAD_IMAGE, cosret::DEV_FP_REDUNDANT, cosret::DEV_FP_GOOD_FINGER,
          cosret::DEV_FP_WAIT_FINGEROFF, cosret::DEV_FP_NOT_FULL_FINGER_ACCEPT,
          cosret::DEV_FP_SIMILAR, cosret::DEV_FP_MULTI_FINGER}) {
        if (status == going) {
            return true;
        }
    }
    return false;
}

}  // namespace

COSAPI_RET FPAPI_WBFMOHG3FPModule::enrollFP(void* dev, const _cosDeviceContext* ctx,
                                            const _COSAPI_EnrollFPMessage* message) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    if (message == nullptr || message->target.type != COSAPI_FPRECORD_INDEX) {
        return cosret::ARGUMENTBAD;
    }
    m_enrollSlot = message->target.index;
    // Drops a session left by an earlier enrolment or verification, so that the images to come
    // meet a new enrol context.
    uninit_algorithm(false);
    ret = init_algorithm(true);
    if (ret != cosret::OK) {
        return ret;
    }
    ret = roro_ret_convert(set_enroll_context(m_enrollContext, kEnrollCountParameter,
                                              static_cast<int>(m_enrollCount)));
    if (ret == cosret::OK) {
        ret = roro_ret_convert(set_enroll_context(m_enrollContext, kEnrollModeParameter, 1));
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // Comes last, so the module starts waiting only once the algorithm can take an image.
    return startCapture(dev, ctx);
}

COSAPI_RET FPAPI_WBFMOHG3FPModule::getEnrollFPState(void* dev, const _cosDeviceContext* ctx,
                                                    const _COSAPI_GetFPStatusParam*,
                                                    _COSAPI_FPRecord* record) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && (!m_algorithmStarted || m_enrollContext == nullptr)) {
        ret = cosret::DEV_STATE_INVALID;
    }
    if (ret == cosret::OK) {
        ret = enrollOneImage(dev, ctx, record);
    }
    // OK needs no abort here because storeEnrolledTemplate has already sent one. The caller still
    // gets the status that led to the abort.
    if (ret != cosret::OK && !enrollGoesOn(ret)) {
        abortLimited(dev, ctx);
    }
    return ret;
}

COSAPI_RET FPAPI_WBFMOHG3FPModule::enrollOneImage(void* dev, const _cosDeviceContext* ctx,
                                                  _COSAPI_FPRecord* record) {
    Image image;
    COSAPI_RET ret = captureImage(dev, ctx, image);
    if (ret == cosret::OK) {
        ret = preProcessImage(true, image);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    int percentage = 0;
    int qmDx = 0;
    int qmDy = 0;
    int qmScore = 0;
    int swipeDirection = 0;
    int coverage = 0;
    // OK leads straight to storing the template, so an image that is accepted but not the last has
    // to come back as another status.
    ret = roro_ret_convert(enroll_ex(image.data(), static_cast<int>(m_scaledWidth),
                                     static_cast<int>(m_scaledHeight), m_enrollContext, &percentage,
                                     0, 0, &qmDx, &qmDy, &qmScore, &swipeDirection, &coverage));
    return ret != cosret::OK ? ret : storeEnrolledTemplate(dev, ctx, record);
}

COSAPI_RET FPAPI_WBFMOHG3FPModule::storeEnrolledTemplate(void* dev, const _cosDeviceContext* ctx,
                                                         _COSAPI_FPRecord* record) {
    int length = 0;
    const unsigned char* enrolled = get_enroll_template(m_enrollContext, &length);
    if (enrolled == nullptr || length <= 0) {
        return cosret::DEV_DATA_NOT_FOUND;
    }
    MOHRecord* made = nullptr;
    COSAPI_RET ret =
        LocalStorage_MOH::initMOHRecord(enrolled, static_cast<unsigned long>(length), &made);
    const MOHRecordPtr stored(made);
    if (ret == cosret::OK) {
        ret = m_templates->writeRecord(m_enrollSlot, stored.get());
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // The slot holds a new template, so skipCandidate may log it again if that one proves
    // unusable.
    m_skippedSlots.erase(m_enrollSlot);
    if (record != nullptr) {
        moc::makeIndexRecord(record, m_enrollSlot);
    }
    // The session is closed only after the record is written, because the template was fetched
    // from m_enrollContext. The result of the abort is dropped: the template is stored, so the
    // enrolment has succeeded.
    uninit_algorithm(true);
    abortFP(dev, ctx);
    return cosret::OK;
}
