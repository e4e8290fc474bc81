#pragma once
// What the directory windows share (partners, banks, the code and text directories): a tool row
// of buttons with their keys, a combo of orders, the data-aware grid, and a bottom panel with OK
// and "Отмена" that only pickers show. Each window opens its table when it is closed and closes
// it again when it goes, if it opened it; an opener that reads the chosen row does so before
// freeing the window.
//
// A picker is used from the keyboard: it opens with the focus on the rows (on the row it was put
// on), Enter picks as OK does and Escape goes back as "Отмена" does.
//
// Searching uses the program's one search dialog; searching again goes backwards from the row
// before the current one, offers to start again from the end when nothing is left, and reports a
// second miss.

#include <QDialog>
#include <QKeySequence>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/prompt.h"
#include "platform/data/dataset.h"
#include "platform/ui/dataset_table_model.h"

class QComboBox;
class QHBoxLayout;
class QMenu;
class QPushButton;
class QWidget;

namespace lv::ui {
class DatasetGrid;
}

namespace lv::rubdocs {

class TFindForm;

enum class DirectoryMode { Directory, Picker };

// Searching and searching again in one field of a dataset.
class DirectorySearch {
  public:
    using Fields = std::vector<std::pair<std::string, QString>>;
    DirectorySearch(Prompt& prompt, TFindForm* findForm, data::Dataset& ds, Fields fields)
        : prompt_(prompt), findForm_(findForm), ds_(ds), fields_(std::move(fields)) {}

    // The search dialog on the dataset; true when it found a row (searching again may follow).
    bool find(QWidget* parent);
    // Searches again (see the header); true while searching again stays possible.
    bool findAgain();

  private:
    Prompt& prompt_;
    TFindForm* findForm_;
    data::Dataset& ds_;
    Fields fields_;
};

class DirectoryForm : public QDialog {
    Q_OBJECT
  public:
    ~DirectoryForm() override;

    DirectoryMode mode() const { return mode_; }
    data::Dataset& dataset() const { return ds_; }

    lv::ui::DatasetGrid* grid() const { return grid_; }
    QComboBox* orderBox() const { return orderBox_; }
    QWidget* bottomPanel() const { return bottomPanel_; }
    QWidget* toolPanel() const { return toolPanel_; }
    QPushButton* okButton() const { return ok_; }
    // A tool button by its object name ("btIns"), null when the window has none.
    QPushButton* button(const QString& name) const;

    // An order offered in the combo: its caption and index tag.
    struct Order {
        QString caption;
        std::string tag;
    };

  protected:
    DirectoryForm(data::Dataset& ds, DirectoryMode mode, std::vector<lv::ui::DatasetColumn> columns,
                  std::vector<Order> orders, Prompt& prompt, QWidget* parent);

    // A tool button with its hint and key; the key (and the pop-up item) works only while the
    // button is visible and enabled.
    QPushButton* addTool(const QString& name, const QString& text, const QString& hint,
                         const QKeySequence& key, const QString& menuText,
                         std::function<void()> run);
    // "Поиск" (Ctrl+F3) and "Продолжить поиск" (F3, enabled by a search that found a row) on
    // `search`, with the hint texts given.
    void addSearchTools(DirectorySearch& search, const QString& findHint);
    // "Выход" (Alt + F4): closes with Cancel.
    void addCloseTool();
    // Puts the current row into edit, or appends one; false (the error shown) when the table
    // refuses.
    bool beginRowChange(bool adding);
    // After the edit form: a change it did not write is cancelled.
    void endRowChange();
    // Asks `question` (caption "Внимание") and deletes the current row on Yes.
    void deleteCurrentRow(const std::string& question);
    // Shows an error of the table and keeps the window as it is.
    void showError(const std::exception& e);
    void selectOrder(int index);
    // A double click on a row.
    virtual void rowDoubleClicked() = 0;
    // The OK button of a picker.
    virtual void okClicked() { accept(); }

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    Prompt& prompt_;
    QHBoxLayout* tools_ = nullptr;

  private:
    void contextMenu(const QPoint& at);

    data::Dataset& ds_;
    DirectoryMode mode_;
    bool opened_ = false;
    std::vector<Order> orders_;
    std::unique_ptr<lv::ui::DatasetTableModel> model_;
    lv::ui::DatasetGrid* grid_;
    QComboBox* orderBox_;
    QWidget* toolPanel_;
    QWidget* bottomPanel_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QMenu* popup_;
    std::vector<std::pair<QPushButton*, QAction*>> menuItems_;
};

}  // namespace lv::rubdocs
