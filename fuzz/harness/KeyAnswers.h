#ifndef FUZZ_HARNESS_KEYANSWERS_H
#define FUZZ_HARNESS_KEYANSWERS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/harness/SeedMode.h"

// The inputs of the key targets: a selector byte, then the key's answers, each a 2-byte
// length and that many bytes.
namespace fuzzing {

// The key's answers, served one per command.
struct KeyAnswers {
    std::deque<Bytes> left;

    // The answers after the selector byte; a length beyond the input is cut to it.
    static KeyAnswers read(const uint8_t* data, size_t size) {
        KeyAnswers answers;
        for (size_t at = 1; at + 2 <= size;) {
            const size_t length = std::min<size_t>(data[at] << 8 | data[at + 1], size - at - 2);
            answers.left.emplace_back(data + at + 2, data + at + 2 + length);
            at += 2 + length;
        }
        return answers;
    }

    std::optional<Bytes> next() {
        if (left.empty()) {
            return std::nullopt;
        }
        Bytes answer = std::move(left.front());
        left.pop_front();
        return answer;
    }

    // The next answer in the frame of the USB keys.
    std::optional<Bytes> nextFramed() {
        std::optional<Bytes> body = next();
        if (!body) {
            return std::nullopt;
        }
        Bytes out{'V',
                  'N',
                  'R',
                  'K',
                  0xC0,
                  static_cast<uint8_t>(body->size() >> 8),
                  static_cast<uint8_t>(body->size())};
        out.insert(out.end(), body->begin(), body->end());
        return out;
    }
};

// A seed of a selector and answers, in the form KeyAnswers::read takes.
inline bool writeKeySeed(const std::string& dir, int number, unsigned char selector,
                         const std::vector<Bytes>& answers) {
    Bytes seed{selector};
    for (const Bytes& answer : answers) {
        seed.push_back(static_cast<uint8_t>(answer.size() >> 8));
        seed.push_back(static_cast<uint8_t>(answer.size()));
        seed.insert(seed.end(), answer.begin(), answer.end());
    }
    return writeSeedFile(dir, "seed" + std::to_string(number), seed);
}

}  // namespace fuzzing

#endif
