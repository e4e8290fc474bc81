#include "platform/base/byte_image_set.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace lv {

std::uint64_t ByteImageSet::hashOf(std::string_view image) {
    return std::hash<std::string_view>{}(image) | 1;  // never 0, the free mark
}

void ByteImageSet::clear(std::size_t expected, std::size_t bytesEach) {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    count_ = 0;
    images_.clear();
    growTo(expected);
    images_.reserve(expected * bytesEach);
}

std::size_t ByteImageSet::slotOf(std::string_view image, std::uint64_t hash) const {
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
        const Slot& s = slots_[i];
        if (s.hash == 0) return i;
        if (s.hash == hash && std::string_view(images_.data() + s.at, s.size) == image) return i;
    }
}

bool ByteImageSet::contains(std::string_view image) const {
    if (slots_.empty()) return false;
    return slots_[slotOf(image, hashOf(image))].hash != 0;
}

bool ByteImageSet::insert(std::string_view image) {
    if ((count_ + 1) * 2 > slots_.size()) growTo(count_ + 1);
    const std::uint64_t hash = hashOf(image);
    Slot& s = slots_[slotOf(image, hash)];
    if (s.hash != 0) return false;
    s = {hash, images_.size(), image.size()};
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
        std::size_t i = s.hash & mask_;
        while (slots_[i].hash != 0) i = (i + 1) & mask_;
        slots_[i] = s;
    }
}

}  // namespace lv
