#include "platform/xbase/mapped_view.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/base/tempfile.h"
#include "platform/xbase/xbase_test_util.h"

namespace lv::xbase {
namespace {

// An append stores the header's count through a writable view: the store is in the file for
// every reader at once, and a store into a file another program has cut short under the view
// lands in a page of its own (the file stays as cut) and is reported, instead of ending the
// process with SIGBUS.
TEST(MappedView, StoresReachTheFileAtOnceAndAFileCutShortIsReportedNotFatal) {
    TempDir dir;
    const std::string path = dir / "T.DBF";
    test::writeBytes(path, std::string(100, 'x'));
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        MappedView view;
        ASSERT_TRUE(view.map(fd, 8, MappedView::Access::ReadWrite));
        char* bytes = view.writableData();
        ASSERT_NE(bytes, nullptr);
        bytes[4] = 'y';
        EXPECT_EQ(test::readBytes(path).substr(0, 8), "xxxxyxxx");
        EXPECT_FALSE(view.faulted());

        ASSERT_EQ(::ftruncate(fd, 0), 0);
        bytes[5] = 'z';
        EXPECT_TRUE(view.faulted());
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
    }
    MappedView readOnly;
    test::writeBytes(path, std::string(100, 'x'));
    ASSERT_TRUE(readOnly.map(fd, 8));
    EXPECT_EQ(readOnly.writableData(), nullptr);
    EXPECT_EQ(readOnly.data()[0], 'x');
    ::close(fd);
}

}  // namespace
}  // namespace lv::xbase
