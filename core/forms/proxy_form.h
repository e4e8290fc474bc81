#pragma once
// TfrmProxy "Настройка Proxy" and TfrmInterSetup "Настройка подключения к Интернет": the FTP
// proxy and the dial-up connection, each written to LVMain.ini by its "Ok" (core::SaveProxy,
// core::SaveDialUp). A refused value is shown and the dialog stays open.

#include <QDialog>
#include <filesystem>

#include "platform/base/prompt.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace lv::core {

class TfrmProxy : public QDialog {
    Q_OBJECT
  public:
    TfrmProxy(std::filesystem::path mainIni, Prompt& prompt, QWidget* parent = nullptr);
    QLineEdit* edProxyHost() const { return host_; }
    QLineEdit* edProxyUser() const { return user_; }
    QLineEdit* edProxyPass() const { return pass_; }
    QLineEdit* edProxyPort() const { return port_; }
    QComboBox* cmbProxyType() const { return type_; }
    QPushButton* btSave() const { return ok_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void btSaveClick();
    std::filesystem::path mainIni_;
    Prompt& prompt_;
    QLineEdit *host_, *user_, *pass_, *port_;
    QComboBox* type_;
    QPushButton* ok_;
};

class TfrmInterSetup : public QDialog {
    Q_OBJECT
  public:
    TfrmInterSetup(std::filesystem::path mainIni, Prompt& prompt, QWidget* parent = nullptr);
    QLineEdit* edElement() const { return element_; }
    QLineEdit* edInterUser() const { return user_; }
    QLineEdit* edInterPass() const { return pass_; }
    QCheckBox* cbAutoConnect() const { return autoConnect_; }
    QCheckBox* cbAutoDisConnect() const { return autoDisconnect_; }
    QLineEdit* edConnect() const { return connect_; }
    QPushButton* btSave() const { return ok_; }

  private:
    void btSaveClick();
    std::filesystem::path mainIni_;
    Prompt& prompt_;
    QLineEdit *element_, *user_, *pass_, *connect_, *disconnect_;
    QCheckBox *autoConnect_, *autoDisconnect_;
    QPushButton* ok_;
};

}  // namespace lv::core
