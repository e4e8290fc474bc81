#include "platform/ui/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <thread>

namespace lv::ui {
namespace {

TEST(SingleInstance, OnlyTheFirstStartPassesAndTheSecondRaisesIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SingleInstance first(QStringLiteral("LV"), dir.path());
    int raised = 0;
    first.onActivationRequest([&] { ++raised; });
    ASSERT_TRUE(first.acquire());

    SingleInstance second(QStringLiteral("LV"), dir.path());
    EXPECT_FALSE(second.acquire());
    EXPECT_FALSE(second.isPrimary());
    // The second start asks from another thread while this one serves, as two processes would.
    bool asked = false;
    std::thread asker([&] { asked = second.requestActivation(); });
    QDeadlineTimer deadline(5000);
    while (raised == 0 && !deadline.hasExpired()) QCoreApplication::processEvents();
    asker.join();
    EXPECT_TRUE(asked);
    EXPECT_EQ(raised, 1);
}

TEST(SingleInstance, ThePlaceIsFreeAgainWhenTheFirstEnds) {
    QTemporaryDir dir;
    {
        SingleInstance first(QStringLiteral("LV"), dir.path());
        ASSERT_TRUE(first.acquire());
    }
    SingleInstance next(QStringLiteral("LV"), dir.path());
    EXPECT_TRUE(next.acquire());
    // Nobody is listening for another name: asking fails instead of hanging.
    SingleInstance other(QStringLiteral("Other"), dir.path());
    EXPECT_FALSE(other.requestActivation(200));
}

TEST(SingleInstance, TheRuntimeFolderIsPrivate) {
    const QFileInfo info(userRuntimeDir());
    EXPECT_TRUE(info.isDir());
    EXPECT_FALSE(info.permissions() & (QFile::WriteGroup | QFile::WriteOther));
}

}  // namespace
}  // namespace lv::ui
