/*
 * Shows the register of free-form documents sent to the bank in a grid ordered newest first. The
 * register is opened if it is closed, and the destructor closes it only in that case. Marking,
 * loading and deleting are handed to rules_; loading uses the plug-ins loaded from
 * places_.pluginsDir, a type chooser and a file picker. The window placement is restored when the
 * dialog is built and saved in done(), under the section it shares with the currency-control
 * register.
 */
#include "currency/freedocs/forms/free_docs_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/documents/document_state.h"
#include "core/storage/data_module.h"
#include "currency/control/cur_files.h"
#include "currency/control/forms/cur_files_form.h"
#include "currency/control/forms/register_list_parts.h"
#include "currency/freedocs/forms/select_cur_doc_form.h"
#include "platform/base/error.h"
#include "platform/base/ini.h"
#include "platform/base/text.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/file_pick.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/tool_button.h"
#include "platform/ui/window_position.h"

namespace lv::currency {

namespace fs = std::filesystem;

namespace {

// The placement section, shared with the currency-control register window.
constexpr const char* kFreeDocsPlacementSection = "CurFiles";
constexpr const char* kFormedStateText = "Сформирован";
// Index of the SOOB1 entry in the columns vector (POMETKA, NPACH, DATFOR, DATOT, SOOB1). It must
// move if that order changes.
constexpr int kStateColumn = 4;

// The state column: bold for a formed document, regular otherwise.
class FreeDocStateDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->font.setBold(index.data(Qt::DisplayRole).toString().trimmed() ==
                             QString::fromUtf8(kFormedStateText));
    }
};

// The open dialog's filter for a plug-in's "description|pattern" ("Справки (*.txt)|*.txt"
// gives "Справки (*.txt)"; a description without the pattern gets it in brackets).
QString freeDocFileFilter(const std::string& mask) {
    // A mask without a bar is used as is. The pattern is cut at any second bar, and its semicolons
    // become spaces: "Docs|*.txt;*.doc" gives description "Docs" and pattern "*.txt *.doc", so the
    // result is "Docs (*.txt *.doc)".
    const auto bar = mask.find('|');
    if (bar == std::string::npos) return lv::ui::toQString(mask);
    const std::string description = trimmed(mask.substr(0, bar));
    std::string pattern = trimmed(mask.substr(bar + 1));
    if (const auto next = pattern.find('|'); next != std::string::npos) pattern.resize(next);
    for (char& c : pattern) {
        if (c == ';') c = ' ';
    }
    // A description that already holds the pattern in brackets is used as is, so the pattern is
    // not shown twice.
    if (description.find('(' + pattern + ')') != std::string::npos)
        return lv::ui::toQString(description);
    return lv::ui::toQString(description + " (" + pattern + ')');
}

}  // namespace

std::optional<fs::path> TfrmFreeDocsToBank::pickDocumentFile(const std::string& mask) {
    const auto picked = lv::ui::pickOpenFile(this, QStringLiteral("Выберите файл с документом"),
                                             {freeDocFileFilter(mask)});
    // A cancelled picker gives nullopt.
    if (!picked) return std::nullopt;
    return picked->path;
}

TfrmFreeDocsToBank::TfrmFreeDocsToBank(data::Register& reg, Prompt& prompt, FreeDocsPlaces places,
                                       std::function<Date()> today, PluginLog log, QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags()),
      reg_(reg),
      prompt_(prompt),
      places_(std::move(places)),
      rules_(reg, prompt, places_.mainIni, std::move(today)) {
    setObjectName(QStringLiteral("frmFreeDocsToBank"));
    setWindowTitle(QStringLiteral("Документы произвольного типа в банк"));

    // The default type chooser; the member can be replaced before loading is used.
    chooseType = [this](const std::vector<std::string>& texts) {
        return chooseDocumentType(this, texts);
    };

    struct Tool {
        const char* name;
        const char* text;
        const char* hint;
        void (TfrmFreeDocsToBank::*run)();
        QKeyCombination key;
    };
    const Tool tools[] = {
        {"btCheck", "Пометить", "Пометить", &TfrmFreeDocsToBank::btCheckClick, Qt::Key_F2},
        {"btLoadFromFile", "Загрузить", "Загрузить документ из файла",
         &TfrmFreeDocsToBank::btLoadFromFileClick, Qt::Key_Insert},
        {"btDel", "Удалить", "Удалить", &TfrmFreeDocsToBank::btDelClick, Qt::Key_Delete},
        {"btClose", "Выход", "Выход", nullptr, QKeyCombination(Qt::AltModifier, Qt::Key_F4)},
    };
    auto* bar = new QHBoxLayout;
    bar->setSpacing(2);
    for (const Tool& t : tools) {
        auto* b = lv::ui::toolBarButton(this, t.name, t.text, t.hint, QKeySequence(t.key));
        bar->addWidget(b);
        if (t.run != nullptr) {
            connect(b, &QToolButton::clicked, this, [this, run = t.run] { (this->*run)(); });
        } else {
            // btClose has no handler of its own and simply rejects, which goes through done() and
            // saves the placement.
            connect(b, &QToolButton::clicked, this, &QDialog::reject);
        }
    }
    bar->addStretch();
    bar->addWidget(new QLabel(QStringLiteral("Упорядочить по:")));
    cbIndex_ = makeRegisterOrderBox(this);
    bar->addWidget(cbIndex_);

    // The register, open while the window is; both orders newest first.
    if (!reg_.isOpen()) {
        reg_.open();
        // The flag records that this window opened the register, so the destructor leaves alone a
        // register some other code had open.
        openedRegister_ = true;
    }
    const std::vector<std::string> orders = reg_.indexNames();
    // The register orders are added only when NPPFOR is missing, so they are not added twice.
    if (std::find(orders.begin(), orders.end(), "NPPFOR") == orders.end())
        data::addRegisterOrders(reg_);
    reg_.setIndexName("NPPFOR");
    reg_.first();

    std::vector<lv::ui::DatasetColumn> columns = {
        {"POMETKA", QString(),
         [](const data::Dataset& ds) {
             return lv::ui::toQString(CurMarkGlyph(ds.value("POMETKA")));
         },
         40, true},
        {"NPACH", QStringLiteral("N док."), {}, 60},
        {"DATFOR", QStringLiteral("Создан"), {}, 80},
        {"DATOT", QStringLiteral("Отправлен"), {}, 80},
        {"SOOB1", QStringLiteral("Состояние"),
         [](const data::Dataset& ds) {
             return lv::ui::toQString(core::DDokSOOB1GetText(ds.value("SOOB1")));
         },
         120},
        {"FILENAME", QStringLiteral("Файл"), {}, 180},
        {"NOTE", QStringLiteral("Пояснение к файлу"), {}, 300},
    };
    model_ = std::make_unique<lv::ui::DatasetTableModel>(reg_, std::move(columns));
    // Only the state cell is coloured; the delegate installed below adds bold for formed
    // documents.
    model_->setRowStyle([](const data::Dataset& ds, lv::ui::RowStyle& style) {
        const QColor c =
            curStateQColor(CurStateColourOf(trimmed(core::DDokSOOB1GetText(ds.value("SOOB1")))));
        if (c.isValid()) style.setCellForeground(kStateColumn, c);
    });
    grid_ = makeRegisterGrid(this, *model_, reg_, prompt_);
    grid_->setItemDelegateForColumn(kStateColumn, new FreeDocStateDelegate(grid_));
    // currentIndexChanged fires on programmatic changes too, so any later setCurrentIndex reorders
    // the register.
    connect(cbIndex_, &QComboBox::currentIndexChanged, this, &TfrmFreeDocsToBank::cbIndexChange);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(grid_, 1);
    resize(860, 420);
    // Called after the default resize, so a saved placement overrides 860×420.
    restorePlacement();

    // Without plug-ins no document type can be loaded, so the load button is disabled after the
    // message.
    if (!plugins_.LoadPlugins(places_.pluginsDir, log)) {
        prompt_.message({PromptIcon::None, "Сообщение", kNoPluginsText, PromptButton::Ok});
        button("btLoadFromFile")->setEnabled(false);
    }
}

TfrmFreeDocsToBank::~TfrmFreeDocsToBank() {
    // The grid is detached before the model is destroyed, and the model before the register is
    // closed.
    grid_->setDatasetModel(nullptr);
    model_.reset();
    try {
        reg_.setIndexName("");
    } catch (const Error&) {
        // The natural order comes back with the next opening anyway.
    }
    if (openedRegister_) data::closeQuietly(reg_);
    plugins_.FreePlugins();
}

// Looks the button up by object name and returns null when no button has that name.
QToolButton* TfrmFreeDocsToBank::button(const char* name) const {
    return findChild<QToolButton*>(QString::fromUtf8(name));
}

void TfrmFreeDocsToBank::btCheckClick() {
    rules_.btCheckClick();
}

void TfrmFreeDocsToBank::btLoadFromFileClick() {
    // The rules get the loaded plug-ins, the type chooser and a picker that turns each plug-in
    // mask into a dialog filter.
    rules_.btLoadFromFileClick(plugins_, chooseType,
                               [this](const std::string& mask) { return pickDocumentFile(mask); });
}

void TfrmFreeDocsToBank::btDelClick() {
    rules_.btDelClick();
}

void TfrmFreeDocsToBank::cbIndexChange(int item) {
    orderRegister(reg_, item, prompt_);
}

// QDialog's accept() and reject() both end here, so the placement is saved on every close path.
void TfrmFreeDocsToBank::done(int result) {
    savePlacement();
    QDialog::done(result);
}

void TfrmFreeDocsToBank::restorePlacement() {
    ui::restoreWindowPlacement(*this, places_.mainIni, kFreeDocsPlacementSection);
}

void TfrmFreeDocsToBank::savePlacement() const {
    ui::saveWindowPlacement(*this, places_.mainIni, kFreeDocsPlacementSection);
}

}  // namespace lv::currency
