#pragma once
// TUEForm "Редактирование пользователей": the users table in a grid of one column
// ("Пользователь") over the window's own dataset UTBl, with a navigator (first, previous, next,
// last, delete, edit, post, cancel, refresh; no insert: new users come from TNewUserForm) and a
// close button that packs the table. A name is changed in the edit under the grid: "edit" opens
// it on the current row, "post" stores it when the rules allow (UserEditing), "cancel" drops
// it. A deletion or rename the rules refuse says why in a message box and changes nothing.

#include <QDialog>
#include <memory>
#include <string>

#include "core/users/users_table.h"
#include "platform/base/prompt.h"
#include "platform/xbase/dbf_table.h"

class QLineEdit;
class QToolButton;
class QPushButton;

namespace lv::ui {
class DatasetGrid;
class DatasetTableModel;
}  // namespace lv::ui

namespace lv::core {

inline constexpr const char* kUEFormCaption = "Редактирование пользователей";

class TUEForm : public QDialog {
    Q_OBJECT
  public:
    enum NavButton {
        nbFirst,
        nbPrior,
        nbNext,
        nbLast,
        nbDelete,
        nbEdit,
        nbPost,
        nbCancel,
        nbRefresh,
        kNavButtons
    };

    // `usersPath`: the users table's file (the data module's); `loggedUser` may not delete the
    // own row.
    TUEForm(const std::string& usersPath, const std::string& loggedUser, Prompt& prompt,
            QWidget* parent = nullptr);
    ~TUEForm() override;

    xbase::DbfTable& UTBl() { return utbl_; }
    lv::ui::DatasetGrid* grid() const { return grid_; }
    QLineEdit* nameEdit() const { return name_; }
    QToolButton* navButton(NavButton b) const { return nav_[b]; }
    QPushButton* RxSpeedButton1() const { return close_; }
    bool editing() const { return editing_; }

  private:
    void FormCreate();
    void FormDestroy();
    void RxSpeedButton1Click();
    void navClick(NavButton b);
    void setEditing(bool on);
    void showCurrentName();

    Prompt& prompt_;
    xbase::DbfTable utbl_;
    UserEditing rules_;
    std::unique_ptr<lv::ui::DatasetTableModel> model_;
    lv::ui::DatasetGrid* grid_;
    QLineEdit* name_;
    QToolButton* nav_[kNavButtons];
    QPushButton* close_;
    bool editing_ = false;
};

// Shows the window modally, centred.
void showUsersEditor(QWidget* parent, const std::string& usersPath, const std::string& loggedUser,
                     Prompt& prompt);

}  // namespace lv::core
