#pragma once
// TFindForm "Поиск", the one search dialog of the document lists and directories. The caller
// names the dataset and the fields to offer (FieldNames beside the items of PoleCmbBox, filled
// in parallel, or both at once with setFields); "Найти" searches the chosen field from the last
// row backwards and closes with Accepted on the row found, leaving the dataset there. Nothing
// found: a message, and the dialog stays open. One instance lives for the whole run, so the last
// text, field and options are offered again; callers search again themselves with
// core::FindTextBackward over searchText(), fieldName(), ignoreCase() and atStart().

#include <QDialog>
#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/prompt.h"
#include "platform/data/dataset.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace lv::rubdocs {

inline constexpr const char* kFindCaption = "Ларвит.Сантрекс.Велигорск";

class TFindForm : public QDialog {
    Q_OBJECT
  public:
    // The message of a failed search goes through `prompt`.
    explicit TFindForm(Prompt& prompt, QWidget* parent = nullptr);
    ~TFindForm() override;

    // Set by the caller before each use.
    data::Dataset* SearchDataSet = nullptr;
    // One field name per item of PoleCmbBox, in the same order.
    std::vector<std::string> FieldNames;
    // Replaces the field names and the combo box items: (field name, caption) pairs.
    void setFields(const std::vector<std::pair<std::string, QString>>& fields);

    // Searches (see above); also the handler of "Найти".
    void FindBtnClick();

    // What the last search used, for searching again.
    std::string searchText() const;
    std::string fieldName() const;  // empty when no field is chosen
    bool ignoreCase() const;        // "Учитывать регистр" unticked
    bool atStart() const;           // "Внутри строки" unticked

    QLineEdit* TextEdit() const { return textEdit_; }
    QComboBox* PoleCmbBox() const { return poleCmbBox_; }
    QCheckBox* RegisterCheckBox() const { return registerCheckBox_; }
    QCheckBox* InsideCheckBox() const { return insideCheckBox_; }
    QPushButton* FindBtn() const { return findBtn_; }
    QPushButton* CancelBtn() const { return cancelBtn_; }

  protected:
    // FormActivate: the text takes the focus; the first field is chosen when none is.
    void showEvent(QShowEvent* event) override;

  private:
    Prompt& prompt_;
    QLineEdit* textEdit_;
    QComboBox* poleCmbBox_;
    QCheckBox* registerCheckBox_;
    QCheckBox* insideCheckBox_;
    QPushButton* findBtn_;
    QPushButton* cancelBtn_;
};

}  // namespace lv::rubdocs
