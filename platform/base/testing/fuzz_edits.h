#pragma once
// The damaged inputs of the fuzz runs in the suite: a seed with one to four random edits (a run
// cut out, a piece of the format's own syntax put in, a byte changed, and where asked the rest
// cut off as a broken transfer leaves it). A short run by default; LV_FUZZ_ROUNDS sets a longer
// one by hand.

#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <random>
#include <span>
#include <string>

namespace lv::test {

inline int fuzzRounds(int byDefault) {
    const char* rounds = std::getenv("LV_FUZZ_ROUNDS");
    return rounds ? std::atoi(rounds) : byDefault;
}

struct FuzzEdits {
    std::size_t longestCut = 8;  // a cut takes 1 to this many bytes
    bool truncate = false;       // an edit may also end the input there
};

inline void damage(std::string& s, std::mt19937& rng, std::span<const char* const> pieces,
                   const FuzzEdits& how = {}) {
    const int edits = 1 + static_cast<int>(rng() % 4);
    const unsigned kinds = how.truncate ? 4 : 3;
    for (int e = 0; e < edits && !s.empty(); ++e) {
        const std::size_t at = rng() % s.size();
        switch (rng() % kinds) {
            case 0:
                s.erase(at, 1 + rng() % how.longestCut);
                break;
            case 1:
                s.insert(at, pieces[rng() % pieces.size()]);
                break;
            case 2:
                s[at] = static_cast<char>(rng() % 256);
                break;
            default:
                s.resize(at);
                break;
        }
    }
}

}  // namespace lv::test
