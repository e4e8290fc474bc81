#include "core/forms/titul_form.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "platform/ui/dialog_frame.h"
#include "platform/ui/window_position.h"
#include "resources/resources.h"

namespace lv::core {

TfrmTitul::TfrmTitul(QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags(lv::ui::DialogFrame::TitleOnly)), image_(new QLabel) {
    setObjectName(QStringLiteral("frmTitul"));
    setWindowTitle(QStringLiteral("Ларвит .Сантрекс. Велигорск"));
    setModal(false);

    const QPixmap picture(QString::fromLatin1(lv::resources::kTitulPicture));
    image_->setObjectName(QStringLiteral("Image1"));
    image_->setPixmap(picture);
    image_->setScaledContents(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(image_);
    setFixedSize(picture.isNull() ? QSize(480, 300) : picture.size());
}

TfrmTitul::~TfrmTitul() = default;

void TfrmTitul::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    lv::ui::centreOnScreen(this);
}

// The window stays until the start-up frees it: Escape does not close it.
void TfrmTitul::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace lv::core
