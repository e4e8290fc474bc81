#pragma once
// TfrmFreeDocsToBank "Документы произвольного типа в банк": the register of free-form documents
// to the bank (FREEDOCSTOBANK) in a grid, newest first, and the plug-in host. Opening loads the
// plug-ins of PLUGINS/ and opens the register (when it was closed); closing closes the register
// and then frees the plug-ins. The rules are FreeDocsToBank's; the window binds its buttons to
// them. Shown modally by the main window's command.

#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "currency/freedocs/free_docs.h"
#include "currency/freedocs/plugin_host.h"
#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "platform/data/register.h"

class QComboBox;
class QToolButton;

namespace lv::ui {
class DatasetGrid;
class DatasetTableModel;
}  // namespace lv::ui

namespace lv::currency {

struct FreeDocsPlaces {
    std::filesystem::path mainIni;     // the counter and the window's placement
    std::filesystem::path pluginsDir;  // PLUGINS/ beside the program
};

class TfrmFreeDocsToBank : public QDialog {
    Q_OBJECT
  public:
    // `today` is the computer's date (a new row's DATFOR); `log` hears why a library in
    // PLUGINS/ was not loaded.
    TfrmFreeDocsToBank(data::Register& reg, Prompt& prompt, FreeDocsPlaces places,
                       std::function<Date()> today, PluginLog log, QWidget* parent = nullptr);
    ~TfrmFreeDocsToBank() override;

    // The type chooser; tests replace it. The file is picked in the program's open dialog.
    FreeDocTypeChooser chooseType;

    void btCheckClick();
    void btLoadFromFileClick();
    void btDelClick();
    void cbIndexChange(int item);

    const TPlugins& plugins() const { return plugins_; }
    FreeDocsToBank& rules() { return rules_; }
    QToolButton* button(const char* name) const;
    QComboBox* cbIndex() const { return cbIndex_; }
    lv::ui::DatasetGrid* grdPlateg() const { return grid_; }
    lv::ui::DatasetTableModel* model() const { return model_.get(); }

    void done(int result) override;

  private:
    // The open dialog ("OD") with the plug-in's filter; nothing when cancelled.
    std::optional<std::filesystem::path> pickDocumentFile(const std::string& mask);
    void savePlacement() const;
    void restorePlacement();

    data::Register& reg_;
    Prompt& prompt_;
    FreeDocsPlaces places_;
    FreeDocsToBank rules_;
    TPlugins plugins_;
    bool openedRegister_ = false;
    std::unique_ptr<lv::ui::DatasetTableModel> model_;
    lv::ui::DatasetGrid* grid_ = nullptr;
    QComboBox* cbIndex_ = nullptr;
};

}  // namespace lv::currency
