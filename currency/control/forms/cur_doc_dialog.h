#pragma once
// The currency-control document dialogs, built from one table each.
//
// A dialog is a caption, a common part, optional tab pages and groups of fields; each field
// names its caption, packet field, widget, edit mask, width and whether it is read-only (the
// requisites prefilled from the client's data, shown on a grey background). The widgets are
// bound to the packet (platform/ui field binding), so the packet holds what the user typed at
// every moment and "Сохранить" checks the packet itself: it runs the dialog's check table for
// the page shown and, on the first failure, says why (caption "Ошибка") and puts the focus on
// that field's edit; the dialog stays open. Only when every check passes does it close with OK.
//
// Pages: where the caller chooses the page (applications and requests), every page is hidden
// until exec() shows the one the kind names; otherwise the first page is active.
//
// Calculations run when the user leaves an edit (the table's `leave` hook); a value they cannot
// read (an amount that is not a number) is reported in a message box, never thrown out of the
// slot.

#include <QDialog>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "currency/control/cur_operations.h"
#include "platform/base/prompt.h"

class QPushButton;
class QTabWidget;
class QTableView;

namespace lv::ui {
class CodePageGuard;
class FieldBinding;
}  // namespace lv::ui

namespace lv::currency {

enum class CurWidgetKind { Line, Date, Memo, Combo };

struct CurFieldLayout {
    const char* caption;
    const char* field;
    CurWidgetKind kind = CurWidgetKind::Line;
    const char* mask = "";  // an edit mask as the forms write it ("!000000000;0; ")
    int width = 160;
    bool readOnly = false;
    std::vector<const char*> items = {};  // a combo box's texts; such a list is not editable
    const char* after = "";               // a text shown right of the edit
    // An account of 20 characters: leaving the edit with another length beeps, says so and
    // puts back the value the field had, so the edit does not take.
    bool account20 = false;
};

// A column of a detail grid. A pick list offers its values in a drop-down that also takes
// what is typed. A date column is edited with the date mask and shows dd.mm.yyyy; a number
// column of a floating field shows its display format ("0.00" unless the column names one).
struct CurColumnLayout {
    const char* title;
    const char* field;
    std::vector<const char*> pickList = {};
    int width = 0;
    int digits = 0;  // a code shown with leading zeros to this many digits ("01", "840")
    const char* format = "";
};

// The edit mask of the detail rows' dates.
inline constexpr const char* kCurGridDateMask = "!99/99/0000;1; ";
inline constexpr const char* kCurAmountFormat = "0.00";
inline constexpr const char* kCurRateFormat = "0.0000";

// A detail grid: over the nested table of the packet (the certificates' operations and
// documents), or over a detail packet of its own that the register's operations move in and
// out of a blob field (the deal passports).
struct CurGridLayout {
    const char* dataset;  // dOper: the detail dataset, over the nested field "Oper"
    std::vector<CurColumnLayout> columns;
    const char* accountField = "";  // AccCur: the client's account in a new row, 20 characters
    bool nested = true;
    const char* title = "";
    // A row's KodCur sets its CurName from the currency table (unknown codes leave it).
    bool currencyName = false;
};

struct CurGroupLayout {
    const char* title;  // "" for fields without a frame
    std::vector<CurFieldLayout> fields;
    const char* note = "";  // a text under the fields
};

struct CurPageLayout {
    const char* name;  // tsCurSell, ...
    const char* title;
    std::vector<CurGroupLayout> groups;
    std::vector<CurGridLayout> grids = {};
};

class TCurDocDialog;

struct CurDialogLayout {
    const char* dialog;   // TfrmCurDemand, ...: the check table's name
    const char* caption;  // the window's title
    std::vector<CurGroupLayout> common;
    std::vector<CurPageLayout> pages;
    bool callerChoosesPage = false;
    std::vector<CurGridLayout> grids = {};
    // Called when the user leaves the edit of `field` on the page shown.
    std::function<void(TCurDocDialog&, std::string_view field)> leave = {};
    // Display formats of number edits, by field, on every page: amounts and rates.
    std::vector<std::pair<const char*, const char*>> formats = {};
};

class TCurDocDialog : public QDialog, public CurDocDialog {
    Q_OBJECT

  public:
    TCurDocDialog(CurDialogLayout layout, Prompt& prompt, QWidget* parent = nullptr);
    ~TCurDocDialog() override;

    bool exec(data::Dataset& packet, const CurDocKind& kind, const CurDialogSetup& setup) override;

    // Builds the widgets on the packet without showing the dialog (exec() calls it; printing
    // and tests use it alone).
    void build(data::Dataset& packet, const CurDialogSetup& setup);

    // "Сохранить": the checks; true when the dialog may close with OK.
    bool trySave();

    const CurDialogLayout& layout() const { return layout_; }
    data::Dataset& packet() const { return *packet_; }
    const std::string& page() const { return page_; }
    Prompt& prompt() const { return prompt_; }
    // The edit of a field on the page shown (else of the common part); null when there is none.
    QWidget* editOf(std::string_view field) const;
    // The text a field's edit shows (a combo box's current text).
    QString shownText(std::string_view field) const;
    QTabWidget* pages() const { return tabs_; }
    QPushButton* btnSave() const { return save_; }
    QPushButton* btnCancel() const { return cancel_; }
    data::Dataset* detailDataset(std::string_view name) override;
    // The detail grid's view and its "Добавить" button, by dataset name.
    QTableView* gridOf(std::string_view dataset) const;
    // Adds a row to the detail dataset (the client's account in its account field).
    void addDetailRow(std::string_view dataset);

  private:
    QWidget* makeGroup(const CurGroupLayout& group, const std::string& page);
    QWidget* makeEdit(const CurFieldLayout& f, const std::string& page);
    void left(const std::string& page, const std::string& field);
    // Puts the focus on the edit, showing its page first.
    void focusEdit(QWidget* w);
    QWidget* makeGrid(const CurGridLayout& grid);
    bool leaveAccount(const std::string& field);
    // Leaving an amount edit with an amount wider than the amount column: said, the focus back.
    bool leaveAmount(const std::string& field);

    struct Detail;
    std::vector<std::unique_ptr<Detail>> details_;
    std::string accountForNewRows_;
    // The last accepted value of each 20-character account edit.
    std::map<std::string, std::string, std::less<>> accepted_;

    CurDialogLayout layout_;
    Prompt& prompt_;
    data::Dataset* packet_ = nullptr;
    std::string page_;
    std::unique_ptr<ui::FieldBinding> binding_;
    ui::CodePageGuard* codePage_ = nullptr;
    // page ("" for the common part) -> field -> edit
    std::map<std::string, std::map<std::string, QWidget*, std::less<>>, std::less<>> edits_;
    QTabWidget* tabs_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The dialogs built so far, by their names in the kinds table; null for the others.
std::unique_ptr<TCurDocDialog> makeCurDocDialog(const CurDocKind& kind, Prompt& prompt,
                                                QWidget* parent = nullptr);

}  // namespace lv::currency
