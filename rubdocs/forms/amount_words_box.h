#pragma once
// The amount in words that the payment order editor shows once an amount is accepted ("Ввод суммы
// документа", "Сумма прописью: ..."). It is a box inside the editor, laid over the fields just
// below the amount, that never takes the keyboard: the operator reads it while typing on, so the
// keys typed while it opens go to the field the focus moved to, not into a box that would
// swallow them (a window of its own could be activated by the window system, and take the keys).
// It stays until it is closed by its button or by Escape (the first Escape in the editor closes
// the box, not the editor), or until the amount is entered again.

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace lv::rubdocs {

class TAmountWordsBox : public QFrame {
    Q_OBJECT
  public:
    // A box over `owner`: it goes and is hidden with it.
    explicit TAmountWordsBox(QWidget* owner);

    // Shows "Сумма прописью: " + words just below `anchor` (a widget inside the owner), within
    // the owner's area and clear of `keepClear` (the field typed in next), without taking the
    // focus.
    void showWords(const QString& words, const QWidget* anchor, const QWidget* keepClear);
    QString text() const;
    QPushButton* okButton() const { return ok_; }

  private:
    QLabel* text_;
    QPushButton* ok_;
};

}  // namespace lv::rubdocs
