#pragma once
// The one list form and the one edit form of the code and text directories (code_directories.h
// says how each member differs): TSprNazPlt, TfrmSprKlass, TfrmSprStat, TfrmSprTip,
// TfrmSprOsnov. The edit form writes the row only when its checks pass; a table error is shown
// and the form stays open, nothing written.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "rubdocs/directories/code_directories.h"
#include "rubdocs/directories/forms/directory_form.h"

class QLineEdit;
class QPushButton;

namespace lv::ui {
class CodePageGuard;
}  // namespace lv::ui

namespace lv::rubdocs {

class TCodeEditForm : public QDialog {
    Q_OBJECT
  public:
    TCodeEditForm(const CodeDirectoryKind& kind, data::Dataset& ds, Prompt& prompt,
                  QWidget* parent = nullptr);

    void fill(bool fromRow);
    void btSaveClick();

    QLineEdit* codeEdit() const { return code_; }  // null for the purposes
    // The code as typed, unfilled positions as blanks.
    QString typedCode() const;
    QLineEdit* textEdit() const { return text_; }
    QPushButton* btSave() const { return save_; }
    QPushButton* btCancel() const { return cancel_; }

    void reject() override;

  private:
    const CodeDirectoryKind& kind_;
    data::Dataset& ds_;
    Prompt& prompt_;
    QLineEdit* code_ = nullptr;
    QLineEdit* text_;
    QPushButton* save_;
    QPushButton* cancel_;
    lv::ui::CodePageGuard* codePage_ = nullptr;
};

class TCodeDirectoryForm : public DirectoryForm {
    Q_OBJECT
  public:
    TCodeDirectoryForm(const CodeDirectoryKind& kind, data::Dataset& ds, DirectoryMode mode,
                       Prompt& prompt, TFindForm* findForm, QWidget* parent = nullptr);

    const CodeDirectoryKind& kind() const { return kind_; }
    void btInsClick();
    void btEditClick();
    void btDelClick();

    // Tests reach the edit form through this hook before it is shown.
    std::function<void(TCodeEditForm&)> beforeEditForm;

  protected:
    void rowDoubleClicked() override;

  private:
    void runEditForm(bool adding);
    void refreshButtons();

    const CodeDirectoryKind& kind_;
    DirectorySearch search_;
};

struct CodePick {
    std::string code;  // KOD (empty for the purposes)
    std::string text;  // TEXT or TEXTLINE
};

// The directory as a picker, standing on the row with `code` (else the first). The budget
// directories keep their tools with deleting disabled; the purposes hide theirs, so a double
// click picks.
std::optional<CodePick> pickCode(QWidget* parent, const CodeDirectoryKind& kind, data::Dataset& ds,
                                 Prompt& prompt, TFindForm* findForm, const std::string& code);

}  // namespace lv::rubdocs
