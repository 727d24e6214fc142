#ifndef BENCH_ACCURACY_ALGORITHMRUN_H
#define BENCH_ACCURACY_ALGORITHMRUN_H

#include <functional>
#include <optional>
#include <vector>

#include "bench/accuracy/GreyImage.h"

namespace accuracy {

using Bytes = std::vector<unsigned char>;

// The algorithm driven through its entry points as the module API drives it, for one
// sensor type, started by the constructor and stopped by the destructor.
class AlgorithmRun {
  public:
    explicit AlgorithmRun(int sensor_type);
    ~AlgorithmRun();
    AlgorithmRun(const AlgorithmRun&) = delete;
    AlgorithmRun& operator=(const AlgorithmRun&) = delete;

    bool started() const { return started_; }
    // The match threshold of the algorithm's own policy.
    int threshold() const;

    // Enrols one finger, asking `next_touch` for images until the session completes or
    // `max_images` were given; the packed template, or nothing.
    std::optional<Bytes> enrol(int touches, int max_images,
                               const std::function<std::optional<GreyImage>()>& next_touch);
    // The verify template of one touch, or nothing when extraction fails.
    std::optional<Bytes> verifyTemplate(GreyImage touch);
    // The score of each probe against one template, learning off; -1 for a probe the
    // session refused.
    std::vector<int> scores(Bytes enrol_template, const std::vector<const Bytes*>& probes);

    // One verification as the module runs it: the stored template loaded alone, learning
    // allowed, and the learned template written back over the stored one. True when the
    // probe matched.
    bool verifyLearning(Bytes& stored, const Bytes& probe);

  private:
    bool started_ = false;
};

}  // namespace accuracy

#endif
