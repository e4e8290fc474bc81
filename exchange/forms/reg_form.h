#pragma once
// TfrmReg "Регистрация": the operator picks the folder of the key medium the bank handed out (no
// typing: the folder dialog) and presses "Продолжить", which runs the registration for it
// (RegisterFromMedium). The dialog stays open when the medium lacks a file, closes with OK when
// the client has been registered and with No otherwise; "Выход" also closes it with No.

#include <QDialog>
#include <functional>
#include <string>

#include "exchange/reception/registration.h"

class QLineEdit;
class QPushButton;
class QToolButton;

namespace lv::exchange {

inline constexpr const char* kRegFormCaption = "Регистрация";
// The dialog's result "No" (not registered).
inline constexpr int kRegNoResult = 7;

class TfrmReg : public QDialog {
    Q_OBJECT
  public:
    // run: the registration for the folder chosen; keyDir: the folder shown at first.
    TfrmReg(std::function<RegResult(const std::string& folder)> run, const std::string& keyDir,
            QWidget* parent = nullptr);

    QLineEdit* DirectoryEdit() const { return directoryEdit_; }
    QPushButton* btnOK() const { return ok_; }
    QPushButton* btnExit() const { return exit_; }

    // Sets the folder (what the folder dialog does).
    void setFolder(const std::string& folder);

    void btnOKClick();

  private:
    std::function<RegResult(const std::string&)> run_;
    QLineEdit* directoryEdit_;
    QToolButton* browse_;
    QPushButton* ok_;
    QPushButton* exit_;
};

// Shows the dialog modally; true when the client has been registered (result OK).
bool showRegForm(QWidget* parent, const std::string& keyDir,
                 const std::function<RegResult(const std::string& folder)>& run);

}  // namespace lv::exchange
