#include "platform/base/error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ios>
#include <new>
#include <stdexcept>
#include <string>

namespace lv {
namespace {

// What a library says about a bad file becomes lv::Error with what was being done in front;
// the project's own errors keep their type, and a fault of the program passes unchanged.
TEST(CallLibrary, FileAndInputFailuresBecomeTheProjectsError) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* expectedStart;  // the text of the lv::Error raised
    };
    const Case cases[] = {
        {"filesystem",
         [] {
             throw fs::filesystem_error("cannot create directories", fs::path("/x"),
                                        std::make_error_code(std::errc::permission_denied));
         },
         "Не удалось создать папку /x: "},
        {"iostreams", [] { throw std::ios_base::failure("read"); },
         "Не удалось создать папку /x: "},
        {"allocation", [] { throw std::bad_alloc(); },
         "Не удалось создать папку /x: недостаточно памяти"},
        {"own error", [] { throw Error("Файл занят"); }, "Файл занят"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            CallLibrary("Не удалось создать папку /x", c.call);
            ADD_FAILURE() << "nothing thrown";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.expectedStart, 0), 0u) << e.what();
        }
    }
    EXPECT_THROW(CallLibrary("x", [] { throw SharingError("занято"); }), SharingError);
    EXPECT_THROW(CallLibrary("x", [] { throw std::logic_error("bug"); }), std::logic_error);
    EXPECT_THROW(CallLibrary("x", [] { throw std::out_of_range("bug"); }), std::out_of_range);
    EXPECT_EQ(CallLibrary("x", [] { return 42; }), 42);
}

}  // namespace
}  // namespace lv
