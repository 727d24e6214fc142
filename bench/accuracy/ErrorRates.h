#ifndef BENCH_ACCURACY_ERRORRATES_H
#define BENCH_ACCURACY_ERRORRATES_H

#include <cstdio>
#include <vector>

#include "bench/accuracy/GreyImage.h"

namespace accuracy {

// Error rates at one threshold: a comparison is accepted when its score reaches the
// threshold.
struct OperatingPoint {
    int threshold;
    double fmr;
    double fnmr;
};

// The genuine and impostor scores of an evaluation and the error rates they give.
class ErrorRates {
  public:
    ErrorRates(std::vector<int> genuine, std::vector<int> impostor);

    OperatingPoint at(int threshold) const;
    // The lowest FNMR among thresholds whose FMR is at most `fmr`.
    OperatingPoint fnmrAtFmr(double fmr) const;
    // Where FMR and FNMR cross, their mean there as the rate.
    OperatingPoint equalErrorRate() const;
    // Every threshold at which a rate changes, lowest first.
    std::vector<OperatingPoint> curve() const;

    void printDistributions(std::FILE* out, int bins) const;

    const std::vector<int>& genuine() const { return genuine_; }
    const std::vector<int>& impostor() const { return impostor_; }

  private:
    std::vector<int> genuine_;   // sorted
    std::vector<int> impostor_;  // sorted
};

// The DET curve (FNMR over FMR, both on log scales from 1e-4 to 1) as a grey image.
GreyImage drawDetCurve(const ErrorRates& rates);

}  // namespace accuracy

#endif
