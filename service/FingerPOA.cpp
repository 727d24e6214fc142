/*
 * Keeps one verification result with two tick counts and decides by elapsed time whether it may be
 * used again. store_poa_res starts the first interval; set_res_valid_when_abort checks it and
 * starts the second, which get_res_when_verify_again checks before handing the result out.
 */
#include "service/FingerPOA.h"

#include "COSAPI/COSAPI_Ret.h"
#include "service/TR_Util.h"

FingerPOA::FingerPOA() : m_poa_supported(false) {
    clear();
}

void FingerPOA::clear() {
    TR_LOG("clear poa context");
    reset();
}

void FingerPOA::reset() {
    m_poa_has_res = false;
    m_poa_res_valid = false;
    m_poa_res = static_cast<int>(cosret::UNKOWN);
    m_poa_store_time = 0;
    m_poa_abort_time = 0;
}

void FingerPOA::store_poa_res(int res) {
    m_poa_has_res = true;
    m_poa_res = res;
    m_poa_store_time = CommUtil_GetTickCount();
    TR_LOG("store poa result 0x%x, timestamp = %zd", static_cast<unsigned>(res),
           static_cast<size_t>(m_poa_store_time));
}

void FingerPOA::set_res_valid_when_abort(unsigned long gap) {
    TR_LOG("try to set poa res valid when abort");
    if (!m_poa_has_res) {
        m_poa_res_valid = false;
        m_poa_abort_time = 0;
        TR_LOG("m_poa_res_valid false 1");
        return;
    }
    const uint64_t now = CommUtil_GetTickCount();
    // The limit itself still counts: with a gap of 500 and a result stored at tick 1000, an abort
    // at 1500 makes it valid, one at 1501 does not.
    if (now - m_poa_store_time > gap) {
        m_poa_res_valid = false;
        m_poa_abort_time = 0;
        TR_LOG("m_poa_res_valid false 2");
        return;
    }
    m_poa_res_valid = true;
    m_poa_abort_time = now;
    TR_LOG("m_poa_res_valid true, abort timestamp = %zd", static_cast<size_t>(now));
}

bool FingerPOA::get_res_when_verify_again(unsigned long gap, int& res) {
    TR_LOG("try to get poa res when verify again");
    if (!m_poa_has_res || !m_poa_res_valid) {
        TR_LOG("get poa res false 1");
        return false;
    }
    if (CommUtil_GetTickCount() - m_poa_abort_time > gap) {
        TR_LOG("get poa res false 2");
        return false;
    }
    TR_LOG("get poa res true, res = 0x%x", static_cast<unsigned>(m_poa_res));
    // Copied out before clear(), which overwrites m_poa_res with UNKOWN.
    res = m_poa_res;
    clear();
    return true;
}

// Looks at the flag alone, not at the time: a result marked valid stays even when its interval has
// run out.
void FingerPOA::clear_when_not_valid() {
    if (m_poa_res_valid) {
        return;
    }
    TR_LOG("clear when not valid");
    reset();
}
