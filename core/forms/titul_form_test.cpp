#include "core/forms/titul_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "resources/resources.h"

namespace lv::core {
namespace {

TEST(TitulForm, PictureFillsTheFixedWindow) {
    ASSERT_TRUE(lv::resources::available());
    TfrmTitul form;
    form.show();
    EXPECT_EQ(form.windowTitle(), "Ларвит .Сантрекс. Велигорск");
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    ASSERT_FALSE(form.Image1()->pixmap().isNull());
    EXPECT_TRUE(form.Image1()->hasScaledContents());
    EXPECT_EQ(form.size(), QSize(480, 300));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.Image1()->geometry(), form.rect());
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
}

}  // namespace
}  // namespace lv::core
