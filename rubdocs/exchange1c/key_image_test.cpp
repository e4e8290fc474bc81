/*
 * Checks that the key images of texts and numbers are prefix-free, so concatenated field images
 * compare equal only field by field. It also pins the packed-digit form's size and byte layout.
 * The chosen texts cover lengths on both sides of 8-byte blocks and of the 126-byte short limit.
 */
#include "rubdocs/exchange1c/key_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lv::rubdocs {
namespace {

// Sizes the buffer by the worst case, then trims it to the returned end.
std::string textImage(const std::string& text) {
    std::string out(keyTextRoom(text.size()), '\0');
    out.resize(static_cast<std::size_t>(putKeyText(out.data(), text) - out.data()));
    return out;
}

std::string numberImage(std::int64_t v) {
    std::string out(kKeyNumberRoom, '\0');
    out.resize(static_cast<std::size_t>(putKeyNumber(out.data(), v) - out.data()));
    return out;
}

// No image is another's or the beginning of another's: keys made of several fields one after
// another are then equal only when each field is.
void expectPrefixFree(const std::vector<std::string>& images) {
    for (std::size_t i = 0; i < images.size(); ++i) {
        for (std::size_t j = 0; j < images.size(); ++j) {
            if (i != j) {
                EXPECT_FALSE(images[j].starts_with(images[i])) << i << " and " << j;
            }
        }
    }
}

TEST(KeyImage, EveryTextAndNumberHasItsOwnImage) {
    const std::vector<std::string> texts = {
        "",
        "0",
        "00",
        "1",
        "10",
        "123",
        "1230",
        "12A",
        "1234567:",
        "12345678",
        "123456789",
        "1234567890123456",
        "12345/78",
        "40702810900000000001",
        std::string(126, '7'),
        std::string(127, '7'),
        std::string(126, 'a'),
        std::string(127, 'a'),
        std::string(300, 'a'),
        "Счёт",
    };
    std::vector<std::string> images;
    for (const std::string& t : texts) {
        images.push_back(textImage(t));
        EXPECT_LE(images.back().size(), keyTextRoom(t.size())) << t;
    }
    expectPrefixFree(images);
    // Digits are kept two a byte, in their order.
    EXPECT_EQ(textImage("40702810900000000001").size(), 11u);
    EXPECT_EQ(textImage("1234567890"), "\x8A\x12\x34\x56\x78\x90");
    // An odd count leaves its last digit in the high half of a byte with a zero low half. The
    // first byte is 0x80 | 3.
    EXPECT_EQ(textImage("123"), "\x83\x12\x30");

    std::vector<std::string> numbers;
    for (std::int64_t v :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{63}, std::int64_t{64},
          std::int64_t{-64}, std::int64_t{-65}, std::int64_t{999999}, INT64_MAX, INT64_MIN}) {
        numbers.push_back(numberImage(v));
    }
    expectPrefixFree(numbers);
}

}  // namespace
}  // namespace lv::rubdocs
