#include "core/forms/status_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/dialog_frame.h"
#include "platform/ui/gauge.h"
#include "platform/ui/hover_label.h"
#include "platform/ui/search_animation.h"
#include "platform/ui/window_position.h"

namespace lv::core {

TStatusForm::TStatusForm(QWidget* parent)
    : QDialog(parent,
              lv::ui::dialogFlags(lv::ui::DialogFrame::TitleOnly) | Qt::WindowStaysOnTopHint),
      gauge_(new lv::ui::Gauge),
      label_(new lv::ui::HoverLabel),
      animation_(new lv::ui::SearchAnimation) {
    setObjectName(QStringLiteral("StatusForm"));
    setWindowTitle(QStringLiteral("Архивирование данных"));
    setModal(false);

    gauge_->setObjectName(QStringLiteral("StatusGauge"));
    QFont gaugeFont = gauge_->font();
    gaugeFont.setBold(true);
    gaugeFont.setPixelSize(16);
    gauge_->setFont(gaugeFont);
    gauge_->setMinimumWidth(300);

    label_->setObjectName(QStringLiteral("StatusRxLbl"));
    label_->setText(QStringLiteral("Создание списка файлов"));
    label_->setAlignment(Qt::AlignCenter);
    QFont labelFont = label_->font();
    labelFont.setBold(true);
    label_->setFont(labelFont);

    animation_->setObjectName(QStringLiteral("StatusAnimate"));
    auto* animationPanel = new QFrame;
    animationPanel->setFrameShape(QFrame::StyledPanel);
    animationPanel->setFrameShadow(QFrame::Sunken);
    animationPanel->setAutoFillBackground(true);
    QPalette panelPalette = animationPanel->palette();
    panelPalette.setColor(QPalette::Window, panelPalette.color(QPalette::Base));
    animationPanel->setPalette(panelPalette);
    auto* panelLayout = new QVBoxLayout(animationPanel);
    panelLayout->setContentsMargins(6, 6, 6, 6);
    panelLayout->addWidget(animation_);

    auto* right = new QVBoxLayout;
    right->setSpacing(10);
    right->addStretch();
    right->addWidget(label_);
    right->addWidget(gauge_);
    right->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(animationPanel);
    layout->addLayout(right, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    animation_->start();
}

TStatusForm::~TStatusForm() = default;

void TStatusForm::refresh() {
    if (isVisible()) repaint();
}

void TStatusForm::setProgressCaption(const QString& caption) {
    setWindowTitle(caption);
    refresh();
}

void TStatusForm::setProgressLabel(const QString& label) {
    label_->setText(label);
    // The label names the file at hand during a long job: the window grows to the longest
    // name shown, but does not shrink and jump at every shorter one.
    label_->setMinimumWidth(std::max(label_->minimumWidth(), label_->sizeHint().width()));
    refresh();
}

void TStatusForm::setProgressPercent(int percent) {
    gauge_->setValue(percent);
    refresh();
}

void TStatusForm::showProgress() {
    show();
    raise();
    // Let the window system map the window once, so that the repaints of busy callers show.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    refresh();
}

void TStatusForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    adjustSize();
    lv::ui::centreOnScreen(this);
}

// The window goes away when its user frees it, not by the user's hand.
void TStatusForm::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void TStatusForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

lv::ui::ProgressWindowFactory statusFormFactory() {
    return [](QWidget* parent) -> lv::ui::ProgressWindow* { return new TStatusForm(parent); };
}

}  // namespace lv::core
