#pragma once
// TKluchForm "Вставьте ключевую дискету оператора": the operator picks the key folder (no
// typing: the folder dialog), OK is enabled only when the folder holds a usable medium
// (mediumUsable), "Не использовать ключи" goes on without keys.

#include <QDialog>
#include <string>

#include "exchange/keys/key_medium.h"

class QLineEdit;
class QPushButton;
class QToolButton;

namespace lv::exchange {

inline constexpr const char* kKluchFormCaption = "Вставьте ключевую дискету оператора";

class TKluchForm : public QDialog {
    Q_OBJECT
  public:
    // kodb: the client's mailbox code (SPRMAIN.KODB).
    TKluchForm(std::string kodb, QWidget* parent = nullptr);

    QLineEdit* DirectoryEdit() const { return directoryEdit_; }
    QPushButton* OkBtn() const { return ok_; }
    QPushButton* CancelBtn() const { return cancel_; }
    QPushButton* BitBtn1() const { return ignore_; }
    // The last folder checked, normalised.
    const std::string& KeyPath() const { return keyPath_; }

    // Sets the folder (what the folder dialog does) and checks it.
    void setFolder(const std::string& folder);

  private:
    void DirectoryEditChange();
    void check();

    std::string kodb_;
    std::string keyPath_;
    QLineEdit* directoryEdit_;
    QToolButton* browse_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* ignore_;
};

// Shows the dialog modally with the folder preset; on OK the folder chosen is in 'folder'.
KluchResult showKluchForm(QWidget* parent, const std::string& kodb, std::string& folder);

}  // namespace lv::exchange
