/*
 * Shows the dCurFiles register of the data module in a grid and runs each tool button's command on
 * its current row. The constructor opens the dataset, orders it by "NPPFOR" and moves to its first
 * row before build creates the order box, the buttons, the table model and the grid, so the model
 * is made over a dataset that is already open and ordered. Each command either calls a register
 * function directly or builds a CurOperationsEnv from the data module, the prompt and the seams,
 * and most commands then reload the model so the grid shows the change. The destructor detaches
 * the grid, frees the model and only then closes the dataset.
 */
#include "currency/control/forms/cur_files_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "currency/control/cur_files.h"
#include "currency/control/forms/register_list_parts.h"
#include "platform/base/error.h"
#include "platform/base/ini.h"
#include "platform/report/report.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/file_pick.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/tool_button.h"
#include "platform/ui/window_position.h"

namespace lv::currency {

namespace {

// One tool-bar entry: the object name that button() later finds it by, the caption, the tooltip
// and the shortcut key.
struct CurTool {
    const char* name;
    const char* text;
    const char* hint;
    QKeyCombination key;
};

// In the order of the tool bar, after the order box; the keys of the document lists.
const CurTool kCurFilesTools[] = {
    {"btCheck", "Пометить", "Пометить", Qt::Key_F2},
    {"btCopy", "Копировать", "Копировать", QKeyCombination(Qt::ControlModifier, Qt::Key_F4)},
    {"btIns", "Добавить", "Добавить", Qt::Key_Insert},
    {"btLoadFromFile", "Из файла", "Загрузить документ из файла",
     QKeyCombination(Qt::ControlModifier, Qt::Key_O)},
    {"btEdit", "Изменить", "Редактировать", Qt::Key_F4},
    {"btPrint", "Печать", "Печать", Qt::Key_F5},
    {"btDel", "Удалить", "Удалить", Qt::Key_Delete},
    {"btClose", "Выход", "Выход", QKeyCombination(Qt::AltModifier, Qt::Key_F4)},
};

// Index of the "SOOB1" state column in build's column list (POMETKA 0, NPACH 1, DATFOR 2, DATOT 3,
// SOOB1 4); the row style colours only this cell, so the index must change if the columns are
// reordered.
constexpr int kCurStateColumn = 4;

}  // namespace

// Default leaves the switch and returns an invalid QColor, which the row style in build reads as
// "keep the cell's own colour".
QColor curStateQColor(CurStateColour c) {
    switch (c) {
        case CurStateColour::Blue:
            return QColor(Qt::blue);
        case CurStateColour::Red:
            return QColor(Qt::red);
        case CurStateColour::Green:
            return QColor(Qt::darkGreen);
        case CurStateColour::Grey:
            return QColor(0x80, 0x80, 0x80);
        case CurStateColour::Default:
            break;
    }
    return {};
}

// The dataset is opened, ordered and positioned before build because the model and grid are made
// over it; the placement is restored after resize so that a saved placement replaces the default
// size.
TfrmCurFiles::TfrmCurFiles(core::TDM& dm, Prompt& prompt, Date workDate, CurFilesSeams seams,
                           QWidget* parent)
    : QDialog(parent, ui::dialogFlags()),
      dm_(dm),
      prompt_(prompt),
      workDate_(workDate),
      seams_(std::move(seams)) {
    setObjectName(QStringLiteral("frmCurFiles"));
    setWindowTitle(ui::toQString(kCurFilesCaption));
    dm_.dCurFiles.open();
    dm_.dCurFiles.setIndexName("NPPFOR");
    dm_.dCurFiles.first();
    build();
    resize(820, 420);
    restorePlacement();
}

TfrmCurFiles::~TfrmCurFiles() {
    // The grid is detached before the model is freed so it never points at a destroyed model, and
    // the model goes before its dataset is closed.
    if (grid_ != nullptr) grid_->setDatasetModel(nullptr);
    model_.reset();
    // A failing close is caught so no exception leaves the destructor.
    try {
        dm_.dCurFiles.close();
    } catch (const Error&) {
        // Every change was written when it was posted.
    }
}

void TfrmCurFiles::build() {
    auto* bar = new QHBoxLayout;
    bar->setSpacing(2);
    cbIndex_ = makeRegisterOrderBox(this);
    bar->addWidget(cbIndex_);
    // Each button gets the object name from the table, and the connections below find the buttons
    // by exactly these names; a name that does not match makes findChild return null.
    for (const CurTool& t : kCurFilesTools) {
        QToolButton* b = ui::toolBarButton(this, t.name, t.text, t.hint, QKeySequence(t.key));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        bar->addWidget(b);
    }
    bar->addStretch();

    // Connects a named button's clicked signal to a member handler through a member pointer; the
    // clicked flag is dropped.
    const auto action = [this](const char* name, void (TfrmCurFiles::*handler)()) {
        connect(button(name), &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    action("btCheck", &TfrmCurFiles::btCheckClick);
    action("btCopy", &TfrmCurFiles::btCopyClick);
    action("btIns", &TfrmCurFiles::btInsClick);
    action("btLoadFromFile", &TfrmCurFiles::btLoadFromFileClick);
    action("btEdit", &TfrmCurFiles::btEditClick);
    action("btPrint", &TfrmCurFiles::btPrintClick);
    action("btDel", &TfrmCurFiles::btDelClick);
    // Close goes through reject, which ends in done and so saves the placement.
    connect(button("btClose"), &QToolButton::clicked, this, &QDialog::reject);
    // A new order in the box reorders the register and moves to its first row through
    // cbIndexChange.
    connect(cbIndex_, &QComboBox::currentIndexChanged, this, &TfrmCurFiles::cbIndexChange);

    // The mark and state columns show text computed from their field values by CurMarkGlyph and
    // CurStateText instead of the raw value.
    std::vector<ui::DatasetColumn> columns = {
        {"POMETKA", QStringLiteral(" "),
         [](const data::Dataset& ds) { return ui::toQString(CurMarkGlyph(ds.value("POMETKA"))); },
         34, true},
        {"NPACH", QStringLiteral("N док."), {}, 70},
        {"DATFOR", QStringLiteral("Создан"), {}, 90},
        {"DATOT", QStringLiteral("Отправлен"), {}, 90},
        {"SOOB1", QStringLiteral("Состояние"),
         [](const data::Dataset& ds) { return ui::toQString(CurStateText(ds.value("SOOB1"))); },
         110, true},
        {"FILENAME", QStringLiteral("Файл"), {}, 160},
        {"NOTE", QStringLiteral("Пояснение к файлу"), {}, 300},
    };
    // The model keeps working on dCurFiles itself, so the dataset must stay open for as long as
    // the model lives.
    model_ = std::make_unique<ui::DatasetTableModel>(dm_.dCurFiles, std::move(columns));
    model_->setRowStyle([](const data::Dataset& ds, ui::RowStyle& style) {
        // The colour is derived from the state text, not the raw field: text to CurStateColour to
        // QColor, and an invalid colour leaves the state cell unstyled.
        const QColor c = curStateQColor(CurStateColourOf(CurStateText(ds.value("SOOB1"))));
        if (c.isValid()) style.setCellForeground(kCurStateColumn, c);
    });
    // The order box is passed so that a click on a column title moves the box to the order the
    // register then has.
    grid_ = makeRegisterGrid(this, *model_, dm_.dCurFiles, prompt_, cbIndex_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(grid_, 1);
}

// Finds a child button by object name; returns null when no child has that name.
QToolButton* TfrmCurFiles::button(const char* name) const {
    return findChild<QToolButton*>(QString::fromUtf8(name));
}

// Item 1 orders by "DATFOR" and any other item by "NPPFOR"; first() then puts the cursor at the
// start of the new order.
void TfrmCurFiles::cbIndexChange(int item) {
    orderRegister(dm_.dCurFiles, item, prompt_);
    dm_.dCurFiles.first();
}

// Called after every command that can change the register so the grid rereads the dataset.
void TfrmCurFiles::afterChange() {
    model_->reload();
}

void TfrmCurFiles::btCheckClick() {
    // A failing mark is shown as an error, and the grid is reloaded whether or not it succeeded.
    try {
        MarkCurFile(dm_.dCurFiles, prompt_);
    } catch (const Error& e) {
        ShowCurError(prompt_, e);
    }
    afterChange();
}

// The delete is followed by a reload so the removed row leaves the grid.
void TfrmCurFiles::btDelClick() {
    DeleteCurFile(dm_.dCurFiles, prompt_);
    afterChange();
}

// The file comes either from the openFile seam or from the standard picker with one filter per
// attach kind, and the chosen filter's index travels with the path to AttachCurFile.
void TfrmCurFiles::btLoadFromFileClick() {
    std::optional<std::pair<std::filesystem::path, int>> chosen;
    if (seams_.openFile) {
        chosen = seams_.openFile(this);
    } else {
        QStringList filters;
        for (const CurAttachKind& k : curAttachKinds()) filters << ui::toQString(k.filterText);
        if (const auto picked = ui::pickOpenFile(this, ui::toQString(kCurOpenFileTitle), filters))
            chosen = {picked->path, picked->filterIndex};
    }
    // A cancelled choice leaves the register and the grid untouched.
    if (!chosen) return;
    // The attached document is dated by the current day, not by the window's work date.
    AttachCurFile(dm_.dCurFiles, prompt_, dm_.layout().mainIni, chosen->first, chosen->second,
                  Date::today());
    afterChange();
}

// Built afresh for each command from the data module's tables, the prompt, the main ini, the
// program directory and the work date; each given seam is wrapped so that it gets this window as
// parent, a seam not given leaves its field of the env empty, and printing always comes back
// through printJob.
CurOperationsEnv TfrmCurFiles::operationsEnv() {
    CurOperationsEnv env{dm_.dCurFiles, dm_.DSprMain,         dm_.dCurMain,
                         prompt_,       dm_.layout().mainIni, dm_.layout().programDir,
                         workDate_};
    if (seams_.chooseKind) env.chooseKind = [this] { return seams_.chooseKind(this); };
    if (seams_.makeDialog)
        env.makeDialog = [this](const CurDocKind& kind) { return seams_.makeDialog(this, kind); };
    env.transferDetail = seams_.transferDetail;
    env.showReport = [this](const CurPrintJob& job) { printJob(job); };
    return env;
}

void TfrmCurFiles::btInsClick() {
    CurOperationsEnv env = operationsEnv();
    NewCurDoc(env);
    afterChange();
}

void TfrmCurFiles::btEditClick() {
    CurOperationsEnv env = operationsEnv();
    EditCurDoc(env);
    afterChange();
}

void TfrmCurFiles::btCopyClick() {
    CurOperationsEnv env = operationsEnv();
    CopyCurDoc(env);
    afterChange();
}

// Printing is followed by no reload of the grid.
void TfrmCurFiles::btPrintClick() {
    CurOperationsEnv env = operationsEnv();
    PrintCurDoc(env);
}

// Loads the template, titles it with the kind's chooser text, adds the packet under the kind's
// dataset name and each detail dataset under its own name; job.kind, job.packet and every detail
// pointer are dereferenced, so none may be null.
void TfrmCurFiles::printJob(const CurPrintJob& job) {
    report::Report r = report::Report::load(job.reportTemplate);
    r.setTitle(job.kind->chooserText);
    r.addDataset(job.kind->packetDataset(), *job.packet);
    for (const auto& [name, ds] : job.details) r.addDataset(name, *ds);
    r.setFunctions(&dm_.reportFunctions());
    // With a showReport seam the report goes to it instead of the preview, and printSettings_ is
    // left unused.
    if (seams_.showReport)
        seams_.showReport(r);
    else
        r.preview(this, printSettings_);
}

void TfrmCurFiles::restorePlacement() {
    ui::restoreWindowPlacement(*this, dm_.layout().mainIni, kCurFilesSection);
}

void TfrmCurFiles::savePlacement() const {
    ui::saveWindowPlacement(*this, dm_.layout().mainIni, kCurFilesSection);
}

// placementSaved_ makes sure the placement is written once even when done runs more than once.
void TfrmCurFiles::done(int result) {
    if (!placementSaved_) {
        savePlacement();
        placementSaved_ = true;
    }
    QDialog::done(result);
}

}  // namespace lv::currency
