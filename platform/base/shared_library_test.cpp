#include "platform/base/shared_library.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

TEST(SharedLibrary, OnlyAnAbsolutePathIsOpened) {
    std::string error;
    // The loader would find this one on its search path: a relative name is refused instead.
    EXPECT_FALSE(SharedLibrary::open("libc.so.6", &error).isOpen());
    EXPECT_NE(error.find("absolute"), std::string::npos);
    EXPECT_FALSE(SharedLibrary::open("/nonexistent/libx.so", &error).isOpen());
    EXPECT_FALSE(error.empty());
    SharedLibrary none;
    EXPECT_EQ(none.symbol("malloc"), nullptr);
}

}  // namespace
}  // namespace lv
