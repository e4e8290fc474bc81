#pragma once
// The one gate for a file the user picked (attached as a document, loaded from 1C, imported).
//
// A name chosen in a dialog or typed may stand for anything: a named pipe whose open waits for
// a writer that never comes, a link to a device that never ends (/dev/zero), a folder, a file of
// gigabytes. So the file is opened without blocking, taken only when it is a regular file whose
// size fits what will hold it, and checked before a byte of it is read; each refusal throws
// lv::Error with a Russian message that names the file and says why. The read itself stops past
// the limit too, for a file that grows while it is read.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/base/error.h"

namespace lv {

// A picked file refused by the gate; the text says why.
class PickedFileError : public Error {
  public:
    using Error::Error;
};

struct PickedFileRules {
    // The largest size taken, in bytes.
    std::uint64_t maxBytes = 0;
    // What will hold the file, for the message ("документа", "файла обмена").
    std::string holder = "документа";
    // The name itself is stored (a register keeps it as text): it must be UTF-8.
    bool nameIsText = false;
};

// Opens and checks the file without reading it: what readPickedFile refuses, this refuses too.
// The size of the file as it stands.
std::uint64_t checkPickedFile(const std::filesystem::path& path, const PickedFileRules& rules);

// The whole content of a picked file that passes the checks.
std::string readPickedFile(const std::filesystem::path& path, const PickedFileRules& rules);

// The messages, for the windows and the tests that name them.
std::string pickedFileNotRegularText(const std::filesystem::path& path);
std::string pickedFileTooLargeText(const std::filesystem::path& path, std::uint64_t size,
                                   const PickedFileRules& rules);
std::string pickedFileNameNotTextText(const std::filesystem::path& path);

}  // namespace lv
