#pragma once
// TfrmEx1C "Обмен данными "1С - Ларвит"": documents exchanged with the accounting program
// through its client-bank exchange file. The upper half loads a file into the documents to the
// bank (the window then closes and the list of those documents opens with its check of
// imported documents); the lower half writes the documents of a period into a file and stays
// open. The loading and writing themselves are the logic of rubdocs/exchange1c/exchange1c_load.h
// and exchange1c_export.h, reached through the functions of Ex1CEnvironment so that the window runs
// in tests with scripted ones.
//
// The window keeps the two file names in Bases/Import.ini under the data root, read when it
// opens and written when it closes in whatever way. Ctrl+Alt+F1, or Ctrl+Shift+F1 where the
// system takes the first (X and Wayland switch the console with it), shows the account filter
// and the data root for the administrator to change, as the window's hint tells him; for
// anybody else the keys do nothing.

#include <QDialog>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "rubdocs/exchange1c/exchange1c_export.h"
#include "rubdocs/exchange1c/exchange1c_load.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace lv::rubdocs {

inline constexpr const char* kEx1CCaption = "Обмен данными \"1С - Ларвит\"";
inline constexpr const char* kEx1CFileFilter = "Текстовые файлы (*.txt);;Все файлы (*.*)";
inline constexpr const char* kEx1CImportDialogTitle = "Выбрать файл для импорта";
inline constexpr const char* kEx1CExportDialogTitle = "Выбрать файл для экспорта";
inline constexpr const char* kEx1CLoadResultCaption = "Результаты загрузки в Ларвит";
inline constexpr const char* kEx1CExportResultCaption = "Результаты выгрузки из Ларвита";
inline constexpr const char* kEx1CExportFailed = "Ошибка выгрузки данных: ";
// The window's hint for the administrator: the keys of the service view.
inline constexpr const char* kEx1CServiceHint =
    "Расчетный счет и каталог данных: Ctrl+Shift+F1 (или Ctrl+Alt+F1)";

// What the window works with besides its own controls.
struct Ex1CEnvironment {
    Prompt& prompt;
    data::Dataset& dok;                // loading goes here
    ex1c::ExportTables tables;         // writing reads these
    std::filesystem::path mainIni;     // LVMain.ini: SaldoQuery shows the balance field
    std::filesystem::path programDir;  // a bare export name goes to Exchange1C here
    bool needSrokPlt = false;          // the payment-term setting is on
    bool admin = false;                // the logged-in user is the administrator
    std::function<DateTime()> now = [] { return DateTime::now(); };

    // The logic, by the signatures of ex1c::LoadExchangeFile and ex1c::ExportExchangeFile.
    std::function<ex1c::LoadReport(const std::filesystem::path&, const std::string&, data::Dataset&,
                                   const ex1c::Progress&)>
        load;
    std::function<ex1c::ExportResult(const ex1c::ExportRequest&, ex1c::ExportTables&,
                                     const ex1c::Progress&)>
        exportFile;
    // Opens the list of documents to the bank with the check of imported documents.
    std::function<void()> openImportedList;
};

class TfrmEx1C : public QDialog {
    Q_OBJECT
  public:
    TfrmEx1C(Ex1CEnvironment& env, const std::string& account,
             const std::filesystem::path& dataRoot, QWidget* parent = nullptr);
    ~TfrmEx1C() override;

    void ImportBitBtnClick();
    void ExportBitBtnClick();
    // Ctrl+Alt+F1 or Ctrl+Shift+F1: the service view (administrator only).
    void showServiceView();

    // A load ended the window: the list of documents to the bank is to open now.
    bool listRequested() const { return listRequested_; }

    QLineEdit* SchetSantE() const { return schet_; }
    QLineEdit* PathDB() const { return pathDb_; }
    QGroupBox* ImportGB() const { return importGb_; }
    QRadioButton* rbNew() const { return rbNew_; }
    QRadioButton* rbAll() const { return rbAll_; }
    QLineEdit* ImportFilenameEdt() const { return importName_; }
    QToolButton* ImportFilenameBtn() const { return importPick_; }
    QPushButton* ImportBitBtn() const { return importBtn_; }
    QGroupBox* ExportGB() const { return exportGb_; }
    QDateEdit* ExportStartDE() const { return start_; }
    QDateEdit* ExportStopDE() const { return stop_; }
    QCheckBox* cbCredit() const { return credit_; }
    QCheckBox* cbDebet() const { return debet_; }
    QLabel* lblSaldoQuery() const { return saldoLabel_; }
    QLineEdit* edSaldoQuery() const { return saldo_; }
    QLineEdit* ExportFilenameEdt() const { return exportName_; }
    QToolButton* ExportFilenameBtn() const { return exportPick_; }
    QPushButton* ExportBitBtn() const { return exportBtn_; }
    QPushButton* CancelBitBtn() const { return cancelBtn_; }

    void done(int result) override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void build();
    void pick(QLineEdit* edit, const char* title, bool forSaving);
    // The balance field's leave check; false when the text was refused (the focus is back).
    bool checkBalance();
    void FormClose();

    Ex1CEnvironment& env_;
    bool listRequested_ = false;
    bool closed_ = false;
    bool checkingBalance_ = false;

    QLineEdit* schet_;
    QLineEdit* pathDb_;
    QLabel* schetLabel_;
    QLabel* pathDbLabel_;
    QGroupBox* importGb_;
    QRadioButton* rbNew_;
    QRadioButton* rbAll_;
    QLineEdit* importName_;
    QToolButton* importPick_;
    QPushButton* importBtn_;
    QGroupBox* exportGb_;
    QDateEdit* start_;
    QDateEdit* stop_;
    QCheckBox* credit_;
    QCheckBox* debet_;
    QLabel* saldoLabel_;
    QLineEdit* saldo_;
    QLineEdit* exportName_;
    QToolButton* exportPick_;
    QPushButton* exportBtn_;
    QPushButton* cancelBtn_;
};

// Shows the window modally for the client's account and the data root and returns its result;
// after a load, opens the list of documents to the bank (env.openImportedList).
int ShowExchange1C(Ex1CEnvironment& env, const std::string& account,
                   const std::filesystem::path& dataRoot, QWidget* parent = nullptr);

}  // namespace lv::rubdocs
