#ifndef ALGORITHM_ID_ID_DETECT_LOG_H
#define ALGORITHM_ID_ID_DETECT_LOG_H

#include "algorithm/platform/plat_log_linux.h"

// The detectors' log lines carry the library's name in the file field.
#define ID_DETECT_LOG(level, ...) \
    output_log((level), "ID", "ImageDetectLib", __func__, __LINE__, __VA_ARGS__)

#endif
