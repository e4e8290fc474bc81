#pragma once
// TArxDlg "Восстановление информации": the restore wizard. Page one lists the backups of a
// folder (the data root unless another is typed or chosen) newest first; page two lists the
// components of the chosen backup, each with a check box, the entries that cannot be restored
// greyed out with the reason. OK closes the wizard with the choice (chosen()), which the caller
// restores (core/archive/restore.h); Cancel changes nothing.

#include <QDialog>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/archive/restore.h"
#include "core/settings/directory_layout.h"
#include "platform/base/prompt.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;

namespace lv::core {

struct RestoreChoice {
    std::filesystem::path archive;
    std::vector<RestoreComponent> components;
};

class TArxDlg : public QDialog {
    Q_OBJECT
  public:
    TArxDlg(const DirectoryLayout& layout, Prompt& prompt, QWidget* parent = nullptr);
    ~TArxDlg() override;

    // The archive and the components as checked, after OK.
    RestoreChoice chosen() const;

    QLineEdit* DirectoryEdit() const { return directory_; }
    QTableWidget* ArxRxDBGrid() const { return archives_; }
    QTableWidget* DBCtrlGrid1() const { return components_; }
    QLabel* PageLabel() const { return pageLabel_; }
    QPushButton* btnPrev() const { return prev_; }
    QPushButton* btnNext() const { return next_; }
    QPushButton* OKBtn() const { return ok_; }
    QPushButton* CancelBtn() const { return cancel_; }
    bool onComponentsPage() const;

    void DirectoryEditChange();
    void btnNextClick();
    void btnPrevClick();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void chooseFolder();
    void fillComponents();

    const DirectoryLayout& layout_;
    Prompt& prompt_;
    std::vector<BackupListing> listing_;
    std::filesystem::path readArchive_;  // the archive whose components are shown
    std::vector<RestoreComponent> comps_;

    QLabel* pageLabel_;
    QStackedWidget* pages_;
    QLineEdit* directory_;
    QToolButton* browse_;
    QTableWidget* archives_;
    QTableWidget* components_;
    QPushButton* prev_;
    QPushButton* next_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// Shows the wizard modally; the choice after OK, nullopt when cancelled.
std::optional<RestoreChoice> showArxDlg(QWidget* parent, const DirectoryLayout& layout,
                                        Prompt& prompt);

}  // namespace lv::core
