#pragma once
// TfrmCreateNewShortCut "Создание нового ярлыка ЛВ": the name of the shortcut on the desktop and
// the data folder of the new workspace, both proposed by the command. "Создать ярлык" closes it
// with OK only when both are given (checkShortcutRequest); "Прервать" cancels.

#include <QDialog>
#include <optional>

#include "core/menus/main_menus_commands.h"
#include "platform/base/prompt.h"

class QLineEdit;
class QPushButton;

namespace lv::core {

inline constexpr const char* kNewShortcutCaption = "Создание нового ярлыка ЛВ";

class TfrmCreateNewShortCut : public QDialog {
    Q_OBJECT
  public:
    TfrmCreateNewShortCut(Prompt& prompt, const ShortcutRequest& proposal,
                          QWidget* parent = nullptr);

    QLineEdit* edShortCut() const { return name_; }
    QLineEdit* edWorkDir() const { return folder_; }
    QPushButton* btnOk() const { return ok_; }

    ShortcutRequest request() const;

  private:
    void btnOkClick();

    Prompt& prompt_;
    QLineEdit* name_;
    QLineEdit* folder_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// Shows the dialog modally, centred on the screen; the request after "Создать ярлык", nullopt
// when it was cancelled.
std::optional<ShortcutRequest> showNewShortcutDialog(QWidget* parent, Prompt& prompt,
                                                     const ShortcutRequest& proposal);

}  // namespace lv::core
