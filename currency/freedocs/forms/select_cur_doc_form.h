#pragma once
// TfrmSelectCurDoc "Выберите тип документа": a drop-down list of document kinds with nothing
// chosen at first, "Выбрать" (accepts) and "Отменить". The caller fills the list with any texts
// (the plug-ins' descriptions, the kinds of currency-control documents) and reads the index.

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;

namespace lv::currency {

class TfrmSelectCurDoc : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmSelectCurDoc(QWidget* parent = nullptr);
    ~TfrmSelectCurDoc() override;

    // Replaces the list's items by `texts` (UTF-8), none of them chosen.
    void setTypes(const std::vector<std::string>& texts);
    // The chosen item's index, -1 when none is chosen.
    int chosenIndex() const;

    QComboBox* cmbCurDocTypes() const { return types_; }
    QPushButton* btnSelect() const { return select_; }
    QPushButton* btnCancel() const { return cancel_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QComboBox* types_;
    QPushButton* select_;
    QPushButton* cancel_;
};

// Shows the chooser over `texts` modally: nullopt when it was not closed with "Выбрать", else the
// chosen index (-1 when nothing was chosen).
std::optional<int> chooseDocumentType(QWidget* parent, const std::vector<std::string>& texts);

}  // namespace lv::currency
