/*
 * Collects the fingerprint images of a folder, grouped by finger. For each directory entry
 * parseName splits the name, readPgm decodes the file, and addImpression stores the image by
 * impression number, whatever order the directory gives. Names that do not parse are passed over
 * silently, while parsed names that yield no image are listed in skipped with a reason.
 */
#include "bench/accuracy/PrintFolder.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace accuracy {

namespace {

constexpr int kMaxNumber = 1000000;

bool number(const std::string& text, int& value) {
    // At most seven digits keep std::stoi within range, and the digit test refuses signs and
    // blanks.
    if (text.empty() || text.size() > 7 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(c) != 0; })) {
        return false;
    }
    value = std::stoi(text);
    return value < kMaxNumber;
}

// The finger and impression of a competition-style name and its extension.
bool parseName(const std::string& name, int& finger, int& impression, std::string& extension) {
    const size_t bar = name.find('_');
    const size_t dot = name.rfind('.');
    if (bar == std::string::npos || dot == std::string::npos || dot < bar) {
        return false;
    }
    extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    // 12_3.PGM gives finger 12, impression 3 and extension pgm; 12_3_a.pgm fails, as 3_a is not a
    // number.
    return number(name.substr(0, bar), finger) &&
           number(name.substr(bar + 1, dot - bar - 1), impression);
}

void addImpression(FingerPrints& prints, int impression, GreyImage image) {
    const auto at = std::lower_bound(prints.numbers.begin(), prints.numbers.end(), impression);
    // Taken before the insertion, which invalidates the iterator. Both vectors must stay parallel:
    // impression 3 added to 1 and 4 goes to offset 1 in each.
    const auto offset = at - prints.numbers.begin();
    prints.numbers.insert(at, impression);
    prints.impressions.insert(prints.impressions.begin() + offset, std::move(image));
}

}  // namespace

bool readPrintFolder(const std::string& folder, std::map<int, FingerPrints>& fingers,
                     std::vector<std::string>& skipped) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) {
        return false;
    }
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        int finger = 0;
        int impression = 0;
        std::string extension;
        // This also drops the entries for the folder itself and its parent.
        if (!parseName(name, finger, impression, extension)) {
            continue;
        }
        if (extension == "png" || extension == "tif" || extension == "tiff") {
            skipped.push_back(name + ": no reader for this format in this build");
            continue;
        }
        GreyImage image;
        std::string error;
        // The extension is tested first, so other files are not opened and leave the error text
        // empty.
        if (extension != "pgm" || !readPgm(folder + "/" + name, image, error)) {
            skipped.push_back(name + ": " + (error.empty() ? "not a grey image" : error));
            continue;
        }
        // Reached only with a decoded image, so no finger is created without an impression.
        addImpression(fingers[finger], impression, std::move(image));
    }
    return true;
}

}  // namespace accuracy
