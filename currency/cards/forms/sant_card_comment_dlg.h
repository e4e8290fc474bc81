#pragma once
// TSantCardEditCommentDlg "Редактор текста": the comment of a list waiting to be sent. A comment
// that starts with the key's identifier ("AFD ... <-- НЕ ИЗМЕНЯТЬ!") shows that prefix apart,
// read only: the bank matches it, so only the text after it can be changed.

#include <QDialog>
#include <string>

class QLabel;
class QPlainTextEdit;

namespace lv::currency {

class TSantCardEditCommentDlg : public QDialog {
    Q_OBJECT
  public:
    explicit TSantCardEditCommentDlg(const std::string& comment, QWidget* parent = nullptr);

    // The comment as it would be stored: the locked prefix + the memo's text, lines ended by CR
    // LF.
    std::string comment() const;

    QPlainTextEdit* CommentMemo() const { return memo_; }
    QLabel* lockedPrefix() const { return prefixLabel_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::string prefix_;
    QLabel* prefixLabel_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
};

}  // namespace lv::currency
