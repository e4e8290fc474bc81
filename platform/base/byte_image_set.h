#pragma once
// A set of byte strings ("images" of keys made of several fields) kept end to end in one buffer
// and found through their hashes in an open-addressed table of 8-byte slots. A hash that matches
// is confirmed on the bytes, so two images are one only when every byte is. For the keys of many
// table rows it takes a fraction of the memory and time of a set of strings.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lv {

class ByteImageSet {
  public:
    // Empties the set, keeping its memory, and makes room for `expected` images of about
    // `bytesEach` bytes.
    void clear(std::size_t expected = 0, std::size_t bytesEach = 64);
    bool contains(std::string_view image) const;
    // Keeps the image; false when the set held it already. lv::Error when the images would take
    // more than 4 GB.
    bool insert(std::string_view image);

    // For a run of inserts or look-ups whose slots would each wait on memory: the image's hash,
    // with the slot where its probe starts asked from memory ahead. Pass the hash to the calls
    // below a few images later (any number of inserts in between are fine); they do what the
    // calls above do.
    std::uint64_t prepare(std::string_view image) const;
    bool contains(std::string_view image, std::uint64_t hash) const;
    bool insert(std::string_view image, std::uint64_t hash);
    std::size_t size() const { return count_; }

  private:
    struct Slot {
        std::uint32_t hash = 0;  // the hash's upper half, never 0; 0: free
        std::uint32_t at = 0;    // where the image's length, then its bytes, stand in images_
    };

    static std::uint64_t hashOf(std::string_view image);
    static std::uint32_t slotHash(std::uint64_t hash);
    std::string_view imageAt(std::uint32_t at) const;
    // The slot holding the image, or the free slot where it would go.
    std::size_t slotOf(std::string_view image, std::uint64_t hash) const;
    void growTo(std::size_t images);

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
    std::string images_;
};

}  // namespace lv
