#pragma once
// The error type of every layer: carries the Russian text a form shows to the user.

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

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

// Calls into a library that says "this file or input is bad" with exceptions of its own type:
// std::filesystem and the iostreams throw std::system_error (filesystem_error, ios_base::failure),
// and a file's size taken as an allocation can fail with std::bad_alloc. `call` runs here and any
// of those leaves as lv::Error, its text after `what` (what was being done, in Russian), so that
// the callers above catch only lv::Error. Everything else, a logic error above all, passes
// unchanged: it is a fault of the program, not of the file.
template <class Call>
decltype(auto) CallLibrary(std::string_view what, Call&& call) {
    try {
        return std::forward<Call>(call)();
    } catch (const std::system_error& e) {
        throw Error(std::string(what) + ": " + e.what());
    } catch (const std::bad_alloc&) {
        throw Error(std::string(what) + ": недостаточно памяти");
    }
}

}  // namespace lv
