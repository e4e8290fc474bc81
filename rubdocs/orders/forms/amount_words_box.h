#pragma once
// The amount in words that the payment order editor shows once an amount is accepted ("Ввод суммы
// документа", "Сумма прописью: ..."). It is a box inside the editor, laid over the fields just
// below the amount, that never takes the keyboard: the operator reads it while typing on, so the
// keys typed while it opens go to the field the focus moved to, not into a box that would
// swallow them (a window of its own could be activated by the window system, and take the keys).
//
// It closes by its button, by Escape (the first Escape in the editor closes the box, not the
// editor), and by the first key typed into the field the focus went to, which goes on into that
// field (Tab or Enter moving on included); and it closes whenever the focus comes to a field it
// lies over, so that it never hides a field in use.
//
// It watches only the one field that has the focus, through an event filter moved from field to
// field as the focus goes, and only while it is shown: the modal loops of the editor's own
// dialogs and message boxes never pass through it.

#include <QFrame>
#include <QMetaObject>
#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;

namespace lv::rubdocs {

class TAmountWordsBox : public QFrame {
    Q_OBJECT
  public:
    // A box over `owner`: it goes and is hidden with it.
    explicit TAmountWordsBox(QWidget* owner);
    ~TAmountWordsBox() override;

    // Shows "Сумма прописью: " + words just below `anchor` (a widget inside the owner), within
    // the owner's area and clear of `keepClear` (the field typed in next), without taking the
    // focus.
    void showWords(const QString& words, const QWidget* anchor, const QWidget* keepClear);
    QString text() const;
    QPushButton* okButton() const { return ok_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void focusMoved(QWidget* now);
    void stopWatching();

    QLabel* text_;
    QPushButton* ok_;
    QPointer<QWidget> field_;  // the field whose keys close the box
    QMetaObject::Connection focusWatch_;
};

}  // namespace lv::rubdocs
