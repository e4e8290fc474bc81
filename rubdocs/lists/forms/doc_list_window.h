#pragma once
// What the payment order lists share: the documents to the bank and the other ruble lists
// (TfrmPlateg) and the own-documents book (TfrmSPlateg). One window over a table in a grid, with
// tool buttons that carry their hints and keys, the order box and the sort buttons of the
// titles, the shared search dialog and searching again backwards, the pop-up menu that mirrors
// the buttons, the question before deleting, multi-selection by the settings, and printing of
// the current row (previewed) or of every selected row (the print settings asked once).

#include <QColor>
#include <QDialog>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "platform/report/print_settings.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/lists/document_list.h"
#include "rubdocs/lists/document_list_modes.h"
#include "rubdocs/lists/document_list_ops.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QStatusBar;
class QToolButton;
class QVBoxLayout;

namespace lv::report {
class FunctionTable;
class Report;
}  // namespace lv::report
namespace lv::ui {
class DatasetGrid;
}

namespace lv::rubdocs {

class TFindForm;

class DocListWindow : public QDialog {
    Q_OBJECT
  public:
    ~DocListWindow() override;

    // A tool button: its object name, text and hint ("Добавить (Ins)").
    struct Tool {
        const char* name;
        const char* text;
        const char* hint;
    };
    // The pop-up menu: the items of shown buttons (null button: a separator), each enabled as
    // its button is.
    struct MenuItem {
        const char* button;
        const char* text;
    };

    xbase::DbfTable& table() const { return table_; }

    // Tests take a report in place of its preview and printing (the report, and whether it
    // would have been printed rather than previewed)...
    std::function<void(report::Report&, bool print)> showReport;
    // ...and, when set, in place of printing each of several selected rows: `askDialog` for the
    // first (the print settings are asked once); false stops the printing as Cancel does.
    std::function<bool(report::Report&, bool askDialog)> printReport;

    ui::DatasetGrid* grdPlateg() const { return grid_; }
    ui::DatasetTableModel* model() const { return model_.get(); }
    QComboBox* cbIndex() const { return cbIndex_; }
    QToolButton* button(const char* name) const;
    QMenu* PlategPopMenu() const { return popup_; }

  protected:
    DocListWindow(Prompt& prompt, TFindForm* findForm, xbase::DbfTable& table, QWidget* parent);

    // The tool bar: the buttons in order, then the order box with its items.
    QHBoxLayout* buildToolBar(const std::vector<Tool>& tools,
                              const std::vector<std::string>& orderItems);
    // The handler of a button, run by its click, its key and its pop-up item.
    void setAction(const char* name, std::function<void()> action);
    // The grid over the table with these columns: multi-selection as the settings say; a title
    // click on an ordered field sets the order box to `itemOfField` of it.
    void buildGrid(std::vector<ui::DatasetColumn> columns, bool multiSelect,
                   std::function<int(std::string_view field)> itemOfField);
    bool visible(const char* name) const;

    // Runs an action; a table error cancels a pending edit and is shown.
    void guarded(const std::function<void()>& f);
    virtual void afterChange() {}

    // "Удалить платежку N 12 от 01.02.2007" (Yes/No, "Внимание"): true on Yes.
    bool askDelete(std::string_view npp, Date datfor);

    // The shared search dialog on the table with these fields; searching again is possible
    // afterwards only when the dialog found a row.
    void findWith(std::vector<std::pair<std::string, QString>> fields);
    // Searches again backwards; when nothing more is found and the user does not start over (or
    // starting over finds nothing either) searching again is disabled and the focus goes to the
    // search button.
    void findAgain();
    void disableFindAgain();

    // The current row previewed with fewer than two selected rows; otherwise each selected row
    // made current in turn and printed, the print dialog shown for the first only and Cancel
    // stopping. The current row comes back afterwards; `clearSelection` empties the selection.
    void printRows(report::Report& r, bool clearSelection);
    void runReport(report::Report& r, bool print);

    virtual std::vector<MenuItem> popupItems() const = 0;

    // The modifiers the lists' keys tell apart (the keypad's and the like aside).
    struct KeyMods {
        bool none;
        bool ctrl;
        bool alt;
        bool all3;  // Ctrl+Alt+Shift: the hidden moves
    };
    static KeyMods keyMods(const QKeyEvent* e);

    // The keys both lists share, each acting only while its button is shown: Ins, F4 (Ctrl+F4
    // copies, Alt+F4 closes), Del, Ctrl+F3, F3 (while enabled), F5. True when the key is taken.
    virtual bool handleKey(QKeyEvent* e);

    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // Detaches the grid from the model before the table goes.
    void releaseGrid();

    Prompt& prompt_;
    TFindForm* findForm_;
    xbase::DbfTable& table_;
    report::PrintSettings printSettings_;

    std::unique_ptr<ui::DatasetTableModel> model_;
    ui::DatasetGrid* grid_ = nullptr;
    QComboBox* cbIndex_ = nullptr;
    QMenu* popup_ = nullptr;

  private:
    void trigger(const char* name);
    void popupMenu(const QPoint& at);

    std::map<std::string, std::function<void()>> actions_;
};

// A list in one of the modes of document_list_modes.h: the ruble lists (TfrmPlateg) and the
// currency orders (TfrmCurPlat). Over the shared window it keeps the table (opened, in the order
// of numbers, and closed when the list goes), the marks (F2, Ctrl+F2) and their count (F10) in
// the status bar, ordering by the box, refreshing on the same row (Ctrl+R), the hidden forced
// move (Ctrl+Alt+Shift+F6), the table's stamp that tells when the controller's program wrote,
// and the window's size and grid layout in LVMain.ini. The lists add the editor, their checks and
// their moves.
class ModeListWindow : public DocListWindow {
    Q_OBJECT
  public:
    ~ModeListWindow() override;

    DocListMode mode() const { return mode_; }

    // The handlers, by the names the buttons and keys use.
    void btCheckClick();
    void btAllReadyClick();
    virtual void btInsClick() = 0;
    virtual void btEditClick() = 0;
    virtual void btViewClick() = 0;
    virtual void CopyPltBtnClick() = 0;
    virtual void btDelClick() = 0;
    virtual void btFindClick() = 0;
    void btFindAgainClick();
    virtual void btPrintClick() = 0;
    void btRefreshClick();
    void CountMarked();
    void cbIndexChange(int item);
    // Ctrl+Alt+Shift+F6.
    virtual void ForceToArchive() = 0;

    QString statusText() const;

  protected:
    // What the lists' windows differ in when they are built.
    struct ListParts {
        std::vector<ui::DatasetColumn> columns;
        std::function<void(const data::Dataset&, ui::RowStyle&)> rowStyle;
        bool report = false;  // the report button (F11) of the ruble lists
        bool multiSelect = false;
        int typeKey = 0;
        const char* findAgainItem = "Продолжить поиск";  // the pop-up menu's words
        // The placement is kept with the size; the ruble lists keep the size only.
        bool keepPlacement = false;
        // The saved layout may show columns the mode hides (the controller's column aside);
        // otherwise the mode decides every column.
        bool savedColumnsOverMode = true;
    };

    // Opens the table when it is not (the lists of documents to the bank are packed first; a
    // table another program holds is then simply not packed), in the order of numbers (the
    // archive keeps the order of its opener).
    ModeListWindow(Prompt& prompt, TFindForm* findForm, xbase::DbfTable& table, DocListMode mode,
                   QWidget* parent);

    // The tool bar, the grid and the status bar, wired to the handlers; the layout holds the tool
    // bar and the grid for the list to add below. `finishList` adds the status bar and takes the
    // saved size.
    QVBoxLayout* buildList(ListParts parts, const std::filesystem::path& iniFile);
    void finishList(QVBoxLayout* layout);

    // The grid's columns in the order of DocListColumn with their titles and widths and the
    // texts of the mark and the amount; the lists add the texts of the others.
    std::vector<ui::DatasetColumn> modeColumns() const;
    static ui::DatasetColumn& columnOf(std::vector<ui::DatasetColumn>& columns, DocListColumn c);

    // After Yes to the question of marking: the outcome asked for checking or editing the row.
    virtual void markConfirmed(MarkOutcome outcome) = 0;
    // With two signatures the controller's program may have signed meanwhile: the rows are read
    // again when the table changed.
    void catchUpWithController();
    // The question before deleting the current row and the refusal of a processed one: true when
    // the row may go.
    bool confirmDelete();

    // Prints the current row, or each selected one, through the template over the table as
    // `dataset`; `prepare` sets what else the template asks for. `clearSelection` as printRows.
    void printDocuments(const std::filesystem::path& templatePath, const char* title,
                        const char* dataset, const report::FunctionTable* functions,
                        bool clearSelection,
                        const std::function<void(report::Report&)>& prepare = {});

    static QColor stateColour(StateColour c);

    bool handleKey(QKeyEvent* event) override;
    std::vector<MenuItem> popupItems() const override;
    void closeEvent(QCloseEvent* event) override;
    void afterChange() override;
    void resetStatus();

    const DocListMode mode_;
    FileStamp stamp_;
    QStatusBar* status_ = nullptr;
    QLabel* statusPanel_ = nullptr;

  private:
    void saveLayout();

    bool MarkAllNext = true;
    int typeKey_ = 0;
    std::filesystem::path iniFile_;
    bool keepPlacement_ = false;
    const char* findAgainItem_ = "";
};

}  // namespace lv::rubdocs
