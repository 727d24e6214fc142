#ifndef COSAPI_CORES_G3COREPARAMS_H
#define COSAPI_CORES_G3COREPARAMS_H

#include <string>

#include "COSAPI/COSFactory_G3Params.h"

// The algorithm parameters a host-matching core keeps: the row's set with a sensor name
// of its own, so the core never depends on the lifetime of the caller's text.
class G3CoreParams {
  public:
    explicit G3CoreParams(const G3Params& params)
        : m_sensorName(params.sensorName != nullptr ? params.sensorName : ""), m_params(params) {
        m_params.sensorName = m_sensorName.c_str();
    }
    G3CoreParams(const G3CoreParams&) = delete;
    G3CoreParams& operator=(const G3CoreParams&) = delete;

    const G3Params& get() const { return m_params; }

    // A new fingerprint API of class `FP` over `transport`, built with the twelve values.
    template <typename FP, typename Transport>
    FP* newFPAPI(Transport* transport) const {
        const G3Params& p = m_params;
        return new FP(transport, p.sensorName, p.sensorId, p.enrollCount, p.rawWidth, p.rawHeight,
                      p.cropWidth, p.cropHeight, p.scaledWidth, p.scaledHeight, p.rotate, p.rescale,
                      p.crop);
    }

  private:
    std::string m_sensorName;
    G3Params m_params;  // its name points at m_sensorName
};

#endif
