#pragma once
// The error type of every layer: carries the Russian text a form shows to the user.

#include <stdexcept>
#include <string>

namespace lv {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& text) : std::runtime_error(text) {}
};

// The file is not a table or index we can read (truncated, damaged, wrong kind).
class CorruptFileError : public Error {
public:
    using Error::Error;
};

// A lock or an exclusive open could not be had because another process holds the file.
class SharingError : public Error {
public:
    using Error::Error;
};

}  // namespace lv
