#pragma once
// TfrmConfig "Конфигурация программы": the program's settings on nine pages. The form shows the
// values core::LoadConfig gives and hands what is edited to core::SaveConfig ("Ok"), which checks
// and writes them all or nothing; a refusal is shown, its page selected and its field focused,
// and the dialog stays open. Only "Admin" edits the folders, the external coder's commands, the
// signature count and the client kind. The proxy and dial-up dialogs open from the page "Связь".

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "core/settings/program_config.h"
#include "platform/base/prompt.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace lv::core {

inline constexpr const char* kConfigCaption = "Конфигурация программы";

class TfrmConfig : public QDialog {
    Q_OBJECT
  public:
    TfrmConfig(const ConfigStores& stores, const std::string& user, Prompt& prompt,
               QWidget* parent = nullptr);

    QTabWidget* pages() const { return pages_; }
    QPushButton* btSave() const { return btSave_; }
    QPushButton* btCancel() const { return btCancel_; }
    // What the last successful save changed, for the running program.
    const std::optional<ConfigSaved>& saved() const { return saved_; }
    // The values the widgets hold now.
    ConfigValues collect() const;

    // The proxy and dial-up dialogs; by default TfrmProxy and TfrmInterSetup (tests replace them).
    std::function<void(QWidget*)> proxyDialog;
    std::function<void(QWidget*)> interDialog;
    // Picks the FTP server's certificate file, starting at `start`; empty when none was chosen.
    // By default an open-file dialog (tests replace it).
    std::function<std::string(const std::string& start)> pickCaFile;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* buildRequisites();
    QWidget* buildFolders();
    QWidget* buildDocuments();
    QWidget* buildConnection();
    QWidget* buildProtection();
    QWidget* buildPrinting();
    QWidget* buildExtra();
    QWidget* buildCurrency();
    QWidget* buildExchange();
    void showValues(const ConfigValues& v);
    void applyRules();

    void btSaveClick();
    void btnReadReestrClick();
    QWidget* fieldWidget(const std::string& field) const;

    ConfigStores stores_;
    Prompt& prompt_;
    ConfigValues loaded_;
    std::optional<ConfigSaved> saved_;

    QTabWidget* pages_;
    QPushButton* btSave_;
    QPushButton* btCancel_;
    // 1
    QLineEdit *edPlat1_, *edInn_, *edKpp_, *edAccount_, *edBic_, *edCorr_, *edBank_, *edRegion_;
    QLineEdit *edOkato_, *edMaster1_, *edMaster2_;
    QComboBox* cbTypeCl_;
    QLabel* lbBic_;
    QLineEdit* edCodeBic_;
    // 2
    QLineEdit* edFolders_[kFolderCount];
    // 3
    QDateEdit* edDatwh_;
    QSpinBox *seNpp_, *seNpach_, *seNds_;
    // 4
    QRadioButton *rbBink_, *rbFTP_;
    QCheckBox *cbD_, *cbAutoLink_, *cbShowP_, *cbShowV_, *cbShowK_, *cbShowPl_;
    QGroupBox *gbModem_, *gbFtp_;
    QLineEdit* edTelBank_;
    QComboBox *cbBaud_, *cbPort_;
    QLineEdit* edFtpHost_;
    QSpinBox* seFtpPort_;
    QCheckBox *cbPassive_, *cbNat_, *cbProxy_;
    QPushButton *btnInter_, *btnProxy_;
    QLineEdit* edFtpCaFile_;
    QToolButton* btnFtpCaFile_;
    QCheckBox *cbFtpSystemCa_, *cbFtpOldTls_;
    QLineEdit* edFtpServerKey_;
    // 5
    QRadioButton *rbKey1_, *rbKey2_;
    QRadioButton *rbNone_, *rbInternal_, *rbExternal_;
    QLabel *lbCode_, *lbDecode_;
    QLineEdit *edCode_, *edDecode_;
    // 6
    QRadioButton *rbPreview_, *rbFast_;
    QCheckBox *cbFastPlt_, *cbFastBnk_, *cbFastTxt_, *cbMultiSelect_;
    QRadioButton *rbBankOne_, *rbBankAll_, *rbKliOne_, *rbKliAll_;
    // 7
    QCheckBox *cbPlatFromBank_, *cbNoSrok_, *cbSantCard_, *cbZip_, *cbSelfDocs_, *cbNdsNalog_;
    QCheckBox *cbShowKeys_, *cbShowReestr_, *cbShowFreeDocs_, *cbStartIndex_, *cbClearFree_;
    QPushButton* btnReadReestr_;
    // 8
    QWidget* currencyPage_;
    QLineEdit *edFullName_, *edAdr_, *edCity_, *edOkpo_, *edFio1_, *edTel1_, *edFio2_, *edTel2_;
    QLineEdit* edCurrency_;
    // 9
    QCheckBox *cbImport_, *cb1C_, *cbSaldo_;
};

// Shows the dialog modally; the save's outcome when it was closed with "Ok".
std::optional<ConfigSaved> showConfigDialog(QWidget* parent, const ConfigStores& stores,
                                            const std::string& user, Prompt& prompt);

}  // namespace lv::core
