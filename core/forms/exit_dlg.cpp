#include "core/forms/exit_dlg.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/ui/dialog_frame.h"
#include "platform/ui/window_position.h"

namespace lv::core {

namespace {

QString& lastMouseFocusedName() {
    static QString name;
    return name;
}

}  // namespace

QString TExitDlg::lastMouseFocused() {
    return lastMouseFocusedName();
}

TExitDlg::TExitDlg(QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags(lv::ui::DialogFrame::TitleOnly)),
      doCopy_(new QPushButton(QStringLiteral("        Сделать копию            "))),
      noCopy_(new QPushButton(QStringLiteral("Выйти  без создания копии"))),
      cancel_(new QPushButton(QStringLiteral("             Отмена                     "))) {
    setObjectName(QStringLiteral("ExitDlg"));
    setWindowTitle(QStringLiteral("Выход из программы"));

    doCopy_->setObjectName(QStringLiteral("DoCopyBtn"));
    doCopy_->setToolTip(QStringLiteral("Создание архивной копии"));
    doCopy_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    noCopy_->setObjectName(QStringLiteral("NoCopyBtn"));
    noCopy_->setToolTip(QStringLiteral("Выход из программы\nбез создания копии"));
    noCopy_->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    cancel_->setObjectName(QStringLiteral("CancelBtn"));
    cancel_->setToolTip(QStringLiteral("Возврат в программу"));
    cancel_->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    for (QPushButton* b : {doCopy_, noCopy_, cancel_}) {
        QFont f = b->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.25);
        b->setFont(f);
        b->setIconSize(QSize(24, 24));
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumSize(300, 46);
        b->setAutoDefault(true);
        b->setMouseTracking(true);
        b->installEventFilter(this);
        layout->addWidget(b);
    }
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(doCopy_, &QPushButton::clicked, this, [this] { finish(PromptButton::Yes); });
    connect(noCopy_, &QPushButton::clicked, this, [this] { finish(PromptButton::No); });
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(PromptButton::Cancel); });

    doCopy_->setFocus();
}

TExitDlg::~TExitDlg() = default;

void TExitDlg::finish(PromptButton choice) {
    choice_ = choice;
    QDialog::done(static_cast<int>(choice));
}

void TExitDlg::done(int result) {
    if (result == static_cast<int>(PromptButton::Yes) ||
        result == static_cast<int>(PromptButton::No)) {
        finish(static_cast<PromptButton>(result));
    } else {
        finish(PromptButton::Cancel);
    }
}

void TExitDlg::reject() {
    finish(PromptButton::Cancel);
}

void TExitDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    choice_ = PromptButton::Cancel;
    lv::ui::centreOnScreen(this);
}

void TExitDlg::paintFocus(QPushButton* focused) {
    for (QPushButton* b : {doCopy_, noCopy_, cancel_}) {
        QPalette pal = b->palette();
        pal.setColor(QPalette::ButtonText,
                     b == focused ? QApplication::palette().color(QPalette::Highlight)
                                  : QApplication::palette().color(QPalette::ButtonText));
        b->setPalette(pal);
    }
}

bool TExitDlg::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button == nullptr || (button != doCopy_ && button != noCopy_ && button != cancel_)) {
        return QDialog::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::FocusIn:
            paintFocus(button);
            mouseFollow_ = true;
            break;
        case QEvent::FocusOut:
            paintFocus(nullptr);
            mouseFollow_ = false;
            break;
        case QEvent::Enter:
        case QEvent::MouseMove:
            if (mouseFollow_ && !button->hasFocus()) {
                button->setFocus(Qt::MouseFocusReason);
                lastMouseFocusedName() = button->objectName();
            }
            break;
        case QEvent::KeyPress:
            mouseFollow_ = false;
            break;
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace lv::core
