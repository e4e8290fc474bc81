#include "platform/base/shared_library.h"

#include <dlfcn.h>

#include <utility>

namespace lv {

SharedLibrary::~SharedLibrary() {
    close();
}

SharedLibrary::SharedLibrary(SharedLibrary&& o) noexcept
    : handle_(std::exchange(o.handle_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& o) noexcept {
    if (this != &o) {
        close();
        handle_ = std::exchange(o.handle_, nullptr);
    }
    return *this;
}

SharedLibrary SharedLibrary::open(const std::filesystem::path& absolutePath, std::string* error) {
    SharedLibrary lib;
    if (!absolutePath.is_absolute()) {
        if (error != nullptr) *error = "not an absolute path: " + absolutePath.string();
        return lib;
    }
    lib.handle_ = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib.handle_ == nullptr && error != nullptr) {
        const char* why = dlerror();
        *error = why != nullptr ? why : "dlopen failed";
    }
    return lib;
}

void* SharedLibrary::symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

void SharedLibrary::close() {
    if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
}

}  // namespace lv
