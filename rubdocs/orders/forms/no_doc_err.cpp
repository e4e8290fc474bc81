/*
 * Builds and runs the modal dialog for a refused document number. The constructor lays out a
 * warning icon with the fixed explanation, a fixed-height box that holds the number as two large
 * labels, and two buttons. ShowNumber fills the labels and the retry caption from DocNumber.
 * showEvent resets the choice, turns the last three digits red, places the labels and starts a 300
 * ms timer that flips their colour until hideEvent stops it. The buttons, done and reject all end
 * in finish, so choice_ and the exec result agree, and AskNextNumber wraps the whole exchange for
 * callers.
 */
#include "rubdocs/orders/forms/no_doc_err.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "core/documents/document_number.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_position.h"
#include "rubdocs/orders/doc_number.h"

namespace lv::rubdocs {

QString TNoDocErr::explanationText() {
    return QStringLiteral(
        "         Согласно  Указанию  Банка  России  от  02.12.99  №  691 - У\n"
        "\"О  формате  платежного  поручения  и  порядке  его  заполнения\"\n"
        "в случае, если номер состоит более чем из трех цифр, платежные\n"
        "документы  при осуществлении  платежей  через расчетную  сеть\n"
        "Банка России  идентифицируются  по трем  последним  разрядам\n"
        "номера,  которые  должны  быть  отличны  от  \"000\"");
}

// thousands_ and digits_ are children of numberBox_ with no layout of their own, so placeThousands
// positions them by hand. They are built after numberBox_ because the members are declared in that
// order.
TNoDocErr::TNoDocErr(QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags()),
      explanation_(new QLabel(explanationText())),
      numberBox_(new QWidget),
      thousands_(new QLabel(numberBox_)),
      digits_(new QLabel(numberBox_)),
      retry_(new QPushButton(QStringLiteral("Исправить на "))),
      abort_(new QPushButton(QStringLiteral("Повторить ввод"))),
      blink_(new QTimer(this)) {
    setObjectName(QStringLiteral("NoDocErr"));
    setWindowTitle(QStringLiteral("Не могу принять номер платежного документа"));

    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    explanation_->setObjectName(QStringLiteral("ExplanationLabel"));
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(explanation_, 1);

    QFont big = font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 2.2);
    // Both labels share one bold font at 2.2 times the dialog's size, so their heights match and
    // they can sit on one line.
    for (QLabel* l : {thousands_, digits_}) {
        l->setFont(big);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    thousands_->setObjectName(QStringLiteral("ThousandsLabel"));
    digits_->setObjectName(QStringLiteral("DigitsLabel"));
    // The box is the big font's line height plus 8 pixels, which leaves room for placeThousands to
    // centre the labels vertically.
    const int height = QFontMetrics(big).height() + 8;
    numberBox_->setFixedHeight(height);
    numberBox_->setMinimumWidth(360);

    retry_->setObjectName(QStringLiteral("RetryBtn"));
    retry_->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    // As the default button, Retry takes Enter, so pressing Return accepts the offered number.
    retry_->setDefault(true);
    abort_->setObjectName(QStringLiteral("AbortBtn"));
    abort_->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(retry_);
    buttons->addWidget(abort_);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(numberBox_);
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    blink_->setObjectName(QStringLiteral("BlinkTimer"));
    blink_->setInterval(300);
    connect(blink_, &QTimer::timeout, this, &TNoDocErr::toggleDigits);
    connect(retry_, &QPushButton::clicked, this, [this] { finish(PromptButton::Retry); });
    connect(abort_, &QPushButton::clicked, this, [this] { finish(PromptButton::Abort); });
    // digitsRed_ starts true, so the digits are red before the first show.
    paintDigits();
}

TNoDocErr::~TNoDocErr() = default;

void TNoDocErr::ShowNumber() {
    // For 20000 the test expects "20" and "000" on the labels and "Исправить на 20001" on the
    // retry button.
    const RefusedNumberFragments fragments = SplitRefusedNumber(DocNumber);
    thousands_->setText(ui::toQString(fragments.thousands));
    digits_->setText(ui::toQString(fragments.lastThree));
    retry_->setText(ui::toQString(CorrectionCaption(DocNumber)));
    // The label widths change with the new texts, so the labels are placed again.
    placeThousands();
}

// The number stands in the middle; the thousands end where the last three digits begin (the
// right edge of the first label at the left edge of the second plus one pixel).
void TNoDocErr::placeThousands() {
    thousands_->adjustSize();
    digits_->adjustSize();
    // Before the first show the box may not have its laid-out width yet, so the minimum of 360
    // stands in. With a 360-wide box, thousands 40 wide and digits 60 wide: left = (360 - 99) / 2
    // = 130, the thousands span 130..169, and the digits start at 169.
    const int boxWidth = std::max(numberBox_->width(), numberBox_->minimumWidth());
    const int left = (boxWidth - (thousands_->width() + digits_->width() - 1)) / 2;
    const int y = (numberBox_->height() - digits_->height()) / 2;
    thousands_->move(left, y);
    digits_->move(left + thousands_->width() - 1, y);
}

void TNoDocErr::toggleDigits() {
    // Each timer tick flips the colour, giving a blink every 300 ms.
    digitsRed_ = !digitsRed_;
    paintDigits();
}

void TNoDocErr::paintDigits() {
    QPalette pal = digits_->palette();
    // The plain colour comes from the application palette, not the label's own, because the
    // label's palette may already hold red.
    pal.setColor(QPalette::WindowText, digitsRed_
                                           ? QColor(Qt::red)
                                           : QApplication::palette().color(QPalette::WindowText));
    digits_->setPalette(pal);
}

void TNoDocErr::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each show starts from Abort and red digits, whatever an earlier showing left behind.
    choice_ = PromptButton::Abort;
    digitsRed_ = true;
    paintDigits();
    // Placed again here because the box now has its real width.
    placeThousands();
    blink_->start();
    retry_->setFocus();
    ui::centreOnScreen(this);
}

void TNoDocErr::hideEvent(QHideEvent* event) {
    // Stopping the timer here keeps it from ticking while the dialog is hidden; the tests check
    // this after every way of closing.
    blink_->stop();
    QDialog::hideEvent(event);
}

void TNoDocErr::finish(PromptButton choice) {
    choice_ = choice;
    // exec returns the PromptButton value cast to int, which AskNextNumber compares against Retry.
    QDialog::done(static_cast<int>(choice));
}

void TNoDocErr::done(int result) {
    // Any result other than Retry's value becomes Abort, so a plain accept or reject can only mean
    // typing again.
    finish(result == static_cast<int>(PromptButton::Retry) ? PromptButton::Retry
                                                           : PromptButton::Abort);
}

// Escape reaches reject and so reports Abort.
void TNoDocErr::reject() {
    finish(PromptButton::Abort);
}

std::optional<long long> AskNextNumber(QWidget* parent, long long refused) {
    TNoDocErr dialog(parent);
    dialog.DocNumber = refused;
    dialog.ShowNumber();
    // The offered number is computed again from `refused`, not read back from the dialog.
    if (dialog.exec() != static_cast<int>(PromptButton::Retry)) return std::nullopt;
    return core::NumberAfterRefused(refused);
}

}  // namespace lv::rubdocs
