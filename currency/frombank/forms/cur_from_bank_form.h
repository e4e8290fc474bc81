#pragma once
// The lists of documents from the bank: TfrmCurFromBank ("Валютные документы из банка", over
// CURFROMBANK) and, built on the same list, TfrmFreeDocsFromBank (free_docs_from_bank_form.h).
// Each shows its register newest first, by number or by creation date, with the state colours of
// the currency register's grid, and processes the current row with "Обработать документ ". Both
// keep their placement in [CurFromBank] of LVMain.ini. The rules are in
// currency/frombank/cur_from_bank.h.

#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "currency/frombank/cur_from_bank.h"
#include "platform/base/prompt.h"
#include "platform/data/register.h"
#include "platform/report/print_settings.h"

class QComboBox;
class QToolButton;

namespace lv::report {
class FunctionTable;
class Report;
}  // namespace lv::report
namespace lv::ui {
class DatasetGrid;
class DatasetTableModel;
}  // namespace lv::ui

namespace lv::currency {

inline constexpr const char* kCurFromBankCaption = "Валютные документы из банка";
inline constexpr const char* kFreeDocsFromBankCaption = "Документы произвольного типа из банка";
inline constexpr const char* kCurFromBankSection = "CurFromBank";

// The list both windows share: the register (opened here when closed, closed again with the
// window), its grid, the order box and the buttons btWork, btClose and the hidden btIns.
class FromBankListWindow : public QDialog {
    Q_OBJECT
  public:
    ~FromBankListWindow() override;

    virtual void btWorkClick() = 0;
    void cbIndexChange(int item);

    ui::DatasetGrid* grdPlateg() const { return grid_; }
    ui::DatasetTableModel* model() const { return model_.get(); }
    QComboBox* cbIndex() const { return cbIndex_; }
    QToolButton* button(const char* name) const;

  protected:
    FromBankListWindow(data::Register& reg, Prompt& prompt, std::filesystem::path mainIni,
                       const char* objectName, const char* caption, QWidget* parent);
    void done(int result) override;

    data::Register& reg_;
    Prompt& prompt_;

  private:
    void restorePlacement();
    void savePlacement() const;

    std::filesystem::path mainIni_;
    bool openedRegister_ = false;
    std::unique_ptr<ui::DatasetTableModel> model_;
    ui::DatasetGrid* grid_ = nullptr;
    QComboBox* cbIndex_ = nullptr;
};

struct CurFromBankSeams {
    // Tests take the notice's report in place of its preview.
    std::function<void(report::Report&)> showReport;
};

class TfrmCurFromBank : public FromBankListWindow {
    Q_OBJECT
  public:
    // `programDir` holds the notice's template; `functions` are the report functions.
    TfrmCurFromBank(data::Register& curFromBank, Prompt& prompt, std::filesystem::path mainIni,
                    std::filesystem::path programDir, const report::FunctionTable* functions,
                    CurFromBankSeams seams = {}, QWidget* parent = nullptr);

    void btWorkClick() override;

  private:
    std::filesystem::path programDir_;
    const report::FunctionTable* functions_;
    CurFromBankSeams seams_;
    report::PrintSettings printSettings_;
};

}  // namespace lv::currency
