#include "platform/ui/qt_prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"

namespace lv::ui {

namespace {

QMessageBox::StandardButton standardButton(PromptButton b) {
    switch (b) {
        case PromptButton::Ok:
            return QMessageBox::Ok;
        case PromptButton::Cancel:
            return QMessageBox::Cancel;
        case PromptButton::Yes:
            return QMessageBox::Yes;
        case PromptButton::No:
            return QMessageBox::No;
        case PromptButton::Abort:
            return QMessageBox::Abort;
        case PromptButton::Retry:
            return QMessageBox::Retry;
        case PromptButton::Ignore:
            return QMessageBox::Ignore;
        case PromptButton::All:
            return QMessageBox::YesToAll;
        case PromptButton::None:
            break;
    }
    return QMessageBox::NoButton;
}

QMessageBox::Icon boxIcon(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information:
            return QMessageBox::Information;
        case PromptIcon::Warning:
            return QMessageBox::Warning;
        case PromptIcon::Error:
            return QMessageBox::Critical;
        case PromptIcon::Question:
            return QMessageBox::Question;
        case PromptIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// Escape presses Cancel, else No, else OK. Boxes with none of them (Abort/Retry/Ignore) leave
// the choice to QMessageBox, which takes the button with the reject role (Abort).
PromptButton escapeButton(PromptButtons buttons) {
    if (buttons.has(PromptButton::Cancel)) return PromptButton::Cancel;
    if (buttons.has(PromptButton::No)) return PromptButton::No;
    if (buttons.has(PromptButton::Ok)) return PromptButton::Ok;
    return PromptButton::None;
}

}  // namespace

std::unique_ptr<QMessageBox> makeMessageBox(const PromptMessage& m, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QString(), QString(),
                                             QMessageBox::NoButton, parent, dialogFlags());
    box->setIcon(boxIcon(m.icon));
    box->setWindowTitle(toQString(m.caption));
    box->setText(toQString(m.text));
    box->setTextFormat(Qt::PlainText);
    const auto buttons = m.buttons.empty() ? std::vector{PromptButton::Ok} : m.buttons.list();
    for (auto b : buttons) {
        QAbstractButton* button = box->addButton(standardButton(b));
        button->setText(toQString(promptButtonText(b)));
    }
    PromptButton def = m.defaultButton;
    if (std::find(buttons.begin(), buttons.end(), def) == buttons.end()) def = buttons.front();
    box->setDefaultButton(standardButton(def));
    const PromptButton esc = escapeButton(m.buttons);
    if (esc != PromptButton::None) box->setEscapeButton(box->button(standardButton(esc)));
    return box;
}

PromptButton messageBoxResult(const QMessageBox& box, const PromptMessage& m) {
    const QAbstractButton* clicked = box.clickedButton();
    for (auto b : m.buttons.list()) {
        if (clicked != nullptr && clicked == box.button(standardButton(b))) return b;
    }
    if (m.buttons.empty() && clicked != nullptr) return PromptButton::Ok;
    return m.buttons.has(PromptButton::Cancel) ? PromptButton::Cancel : PromptButton::None;
}

QtPrompt::QtPrompt(ProgressWindowFactory progressFactory, QWidget* parent)
    : parent_(parent), factory_(std::move(progressFactory)) {}

QtPrompt::~QtPrompt() {
    progressEnd();
}

PromptButton QtPrompt::message(const PromptMessage& m) {
    auto box = makeMessageBox(m, parent_);
    box->exec();
    return messageBoxResult(*box, m);
}

void QtPrompt::beep() {
    QApplication::beep();
}

void QtPrompt::progressBegin(const std::string& caption, const std::string& label) {
    progressEnd();
    if (!factory_) return;
    progress_ = factory_(parent_);
    if (progress_ == nullptr) return;
    progressWidget_ = progress_->progressWidget();
    progress_->setProgressCaption(toQString(caption));
    progress_->setProgressLabel(toQString(label));
    progress_->setProgressPercent(0);
    progress_->showProgress();
}

void QtPrompt::progressPercent(int percent) {
    if (ProgressWindow* w = progressWindow()) w->setProgressPercent(std::clamp(percent, 0, 100));
}

void QtPrompt::progressLabel(const std::string& label) {
    if (ProgressWindow* w = progressWindow()) w->setProgressLabel(toQString(label));
}

void QtPrompt::progressEnd() {
    delete progressWidget_.data();
    progress_ = nullptr;
}

}  // namespace lv::ui
