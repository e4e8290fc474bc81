#pragma once
// A shared library opened by its absolute path (never through the loader's search path) and
// closed when the handle goes out of scope.

#include <filesystem>
#include <string>

namespace lv {

class SharedLibrary {
  public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(SharedLibrary&& o) noexcept;
    SharedLibrary& operator=(SharedLibrary&& o) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens the library with every symbol bound now. A relative path is refused, so that the
    // loader never searches for it; on failure the handle is closed and 'error' says why.
    static SharedLibrary open(const std::filesystem::path& absolutePath,
                              std::string* error = nullptr);

    bool isOpen() const { return handle_ != nullptr; }
    // The address of an exported symbol, or nullptr.
    void* symbol(const char* name) const;
    void close();

  private:
    void* handle_ = nullptr;
};

}  // namespace lv
