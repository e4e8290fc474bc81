#include "platform/base/byte_image_set.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/base/error.h"

namespace lv {

// Eight bytes at a time, each word mixed in by a multiply, the whole stirred at the end so that
// both the low bits (the slot) and the high ones (the slot's mark) depend on every byte. Images
// are tens of bytes: a general string hash spends more per byte than the set's probes cost.
std::uint64_t ByteImageSet::hashOf(std::string_view image) {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    const char* p = image.data();
    std::size_t n = image.size();
    std::uint64_t h = 0x6A09E667F3BCC909ULL ^ (n * kMul);
    const auto mixIn = [&h](std::uint64_t w) {
        h = (h ^ w) * kMul;
        h ^= h >> 29;
    };
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        mixIn(w);
    }
    if (n > 0) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, n);
        mixIn(w);
    }
    // The finish of splitmix64.
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ULL;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBULL;
    return h ^ (h >> 31);
}

// The slot keeps the upper half of the hash (the lower bits choose the slot).
std::uint32_t ByteImageSet::slotHash(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash >> 32) | 1;  // never 0, the free mark
}

// An image's length stands before it: one byte below 255, else 255 and four bytes.
std::string_view ByteImageSet::imageAt(std::uint32_t at) const {
    const char* p = images_.data() + at;
    std::uint32_t size = static_cast<unsigned char>(*p++);
    if (size == 255) {
        std::memcpy(&size, p, sizeof size);
        p += sizeof size;
    }
    return {p, size};
}

void ByteImageSet::clear(std::size_t expected, std::size_t bytesEach) {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    count_ = 0;
    images_.clear();
    growTo(expected);
    images_.reserve(expected * (bytesEach + 1));
}

std::size_t ByteImageSet::slotOf(std::string_view image, std::uint64_t hash) const {
    const std::uint32_t mark = slotHash(hash);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
        const Slot& s = slots_[i];
        if (s.hash == 0) return i;
        if (s.hash == mark && imageAt(s.at) == image) return i;
    }
}

bool ByteImageSet::contains(std::string_view image) const {
    return contains(image, hashOf(image));
}

bool ByteImageSet::insert(std::string_view image) {
    return insert(image, hashOf(image));
}

std::uint64_t ByteImageSet::prepare(std::string_view image) const {
    const std::uint64_t hash = hashOf(image);
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & mask_]);
    return hash;
}

bool ByteImageSet::contains(std::string_view image, std::uint64_t hash) const {
    if (slots_.empty()) return false;
    return slots_[slotOf(image, hash)].hash != 0;
}

bool ByteImageSet::insert(std::string_view image, std::uint64_t hash) {
    if ((count_ + 1) * 2 > slots_.size()) growTo(count_ + 1);
    Slot& s = slots_[slotOf(image, hash)];
    if (s.hash != 0) return false;
    if (images_.size() + image.size() + 5 > std::numeric_limits<std::uint32_t>::max()) {
        throw Error("Слишком много ключей в памяти");
    }
    s = {slotHash(hash), static_cast<std::uint32_t>(images_.size())};
    if (image.size() < 255) {
        images_ += static_cast<char>(image.size());
    } else {
        const auto size = static_cast<std::uint32_t>(image.size());
        char b[sizeof size];
        std::memcpy(b, &size, sizeof size);
        images_ += static_cast<char>(255);
        images_.append(b, sizeof size);
    }
    images_.append(image);
    ++count_;
    return true;
}

void ByteImageSet::growTo(std::size_t images) {
    std::size_t capacity = 1024;
    while (capacity < images * 2) capacity *= 2;
    if (capacity <= slots_.size()) return;
    const std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
    mask_ = capacity - 1;
    for (const Slot& s : old) {
        if (s.hash == 0) continue;
        const std::uint64_t hash = hashOf(imageAt(s.at));
        std::size_t i = hash & mask_;
        while (slots_[i].hash != 0) i = (i + 1) & mask_;
        slots_[i] = s;
    }
}

}  // namespace lv
