#ifndef BENCH_ACCURACY_PRINTFOLDER_H
#define BENCH_ACCURACY_PRINTFOLDER_H

#include <map>
#include <string>
#include <vector>

#include "bench/accuracy/GreyImage.h"

namespace accuracy {

// The impressions of one finger, in the order of their numbers.
struct FingerPrints {
    std::vector<int> numbers;
    std::vector<GreyImage> impressions;
};

// Reads every `<finger>_<impression>.pgm` of a folder, grouped by finger; other files
// are passed over, and a file that does not read or is not PGM is named in `skipped`.
// False when the folder cannot be listed.
bool readPrintFolder(const std::string& folder, std::map<int, FingerPrints>& fingers,
                     std::vector<std::string>& skipped);

}  // namespace accuracy

#endif
