#ifndef SERVICE_FINGERPOA_H
#define SERVICE_FINGERPOA_H

#include <cstdint>

// The last verification result, kept for a quick repeat: an abort shortly after
// the result makes it valid, and a verification shortly after that abort gets it
// once. No lock of its own: its users never write it at the same time.
class FingerPOA {
  public:
    FingerPOA();

    void clear();
    void store_poa_res(int res);
    void set_res_valid_when_abort(unsigned long gap);
    bool get_res_when_verify_again(unsigned long gap, int& res);
    void clear_when_not_valid();

    bool m_poa_supported;
    bool m_poa_has_res;
    bool m_poa_res_valid;
    int m_poa_res;
    uint64_t m_poa_store_time;
    uint64_t m_poa_abort_time;

  private:
    void reset();
};

#endif
