#pragma once
// TNoDocErr "Не могу принять номер платежного документа": explains why a document number of more
// than three digits ending in "000" is refused (the settlement network of the Bank of Russia
// tells documents apart by the last three digits), shows the number with its last three digits
// blinking, and offers the next number. exec() returns static_cast<int>(PromptButton::Retry)
// for "Исправить на <number + 1>" (take the next number) and PromptButton::Abort for "Повторить
// ввод" or Escape (let the user type again).

#include <QDialog>
#include <optional>

#include "platform/base/prompt.h"

class QLabel;
class QPushButton;
class QTimer;
class QWidget;

namespace lv::rubdocs {

class TNoDocErr : public QDialog {
    Q_OBJECT
  public:
    explicit TNoDocErr(QWidget* parent = nullptr);
    ~TNoDocErr() override;

    // The refused number, set by the caller before ShowNumber.
    long long DocNumber = 0;
    // Puts the number on the labels and the next one on the correcting button.
    void ShowNumber();

    PromptButton choice() const { return choice_; }

    // The six lines of the explanation.
    static QString explanationText();

    QLabel* ExplanationLabel() const { return explanation_; }
    QLabel* ThousandsLabel() const { return thousands_; }
    QLabel* DigitsLabel() const { return digits_; }
    QPushButton* RetryBtn() const { return retry_; }
    QPushButton* AbortBtn() const { return abort_; }
    QTimer* BlinkTimer() const { return blink_; }
    // Whether the last three digits are red at the moment.
    bool digitsRed() const { return digitsRed_; }

    void done(int result) override;
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void finish(PromptButton choice);
    void toggleDigits();
    void paintDigits();
    void placeThousands();

    QLabel* explanation_;
    QWidget* numberBox_;
    QLabel* thousands_;
    QLabel* digits_;
    QPushButton* retry_;
    QPushButton* abort_;
    QTimer* blink_;
    bool digitsRed_ = true;
    PromptButton choice_ = PromptButton::Abort;
};

// The exchange every editor has with the dialog over a refused number: the dialog shown over
// `parent`; the number it offers (core::NumberAfterRefused) when the user takes it, none when
// he types again.
std::optional<long long> AskNextNumber(QWidget* parent, long long refused);

}  // namespace lv::rubdocs
