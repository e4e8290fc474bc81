#pragma once
// TSantCardEditCommentDlg "Редактор текста": the comment of a list waiting to be sent. A comment
// that starts with the key's identifier ("AFD ... <-- НЕ ИЗМЕНЯТЬ!") shows that prefix apart,
// read only: the bank matches it, so only the text after it can be changed. The archive keeps
// the comment as Windows (1251) bytes: with a prompt given, a character it cannot hold is
// refused when the text is left and at OK, instead of turning into '?'.

#include <QDialog>
#include <string>

class QLabel;
class QPlainTextEdit;

namespace lv {
class Prompt;
namespace ui {
class CodePageGuard;
}
}  // namespace lv

namespace lv::currency {

class TSantCardEditCommentDlg : public QDialog {
    Q_OBJECT
  public:
    explicit TSantCardEditCommentDlg(const std::string& comment, QWidget* parent = nullptr,
                                     Prompt* prompt = nullptr);

    // The comment as it would be stored: the locked prefix + the memo's text, lines ended by CR
    // LF.
    std::string comment() const;

    QPlainTextEdit* CommentMemo() const { return memo_; }
    QLabel* lockedPrefix() const { return prefixLabel_; }

    void accept() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::string prefix_;
    QLabel* prefixLabel_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    ui::CodePageGuard* codePage_ = nullptr;
};

}  // namespace lv::currency
