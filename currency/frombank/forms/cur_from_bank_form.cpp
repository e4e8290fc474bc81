/*
 * Builds the list dialog shared by the documents-from-the-bank windows, plus its currency-document
 * variant. The FromBankListWindow constructor lays out a toolbar and opens the register if it is
 * closed. It makes sure the NPPFOR order exists, selects it, and wraps the register in a table
 * model whose SOOB1 column shows state text and colour. The destructor undoes these steps in
 * reverse. Each subclass supplies btWorkClick, which is wired to the work button; TfrmCurFromBank
 * fills CurFromBankServices with callbacks for previewing a notice report and picking a save path,
 * then hands the register to ProcessCurFromBank.
 */
#include "currency/frombank/forms/cur_from_bank_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "core/storage/data_module.h"
#include "currency/control/forms/cur_files_form.h"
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

namespace fs = std::filesystem;

namespace {

// Zero-based grid index of SOOB1 in the column list below (NPACH, DATFOR, DATRECV, SOOB1). It must
// be changed if those columns are reordered.
constexpr int kFromBankStateColumn = 3;

}  // namespace

FromBankListWindow::FromBankListWindow(data::Register& reg, Prompt& prompt, fs::path mainIni,
                                       const char* objectName, const char* caption, QWidget* parent)
    : QDialog(parent, ui::dialogFlags()), reg_(reg), prompt_(prompt), mainIni_(std::move(mainIni)) {
    setObjectName(QString::fromUtf8(objectName));
    setWindowTitle(ui::toQString(caption));

    auto* bar = new QHBoxLayout;
    bar->setSpacing(2);
    QToolButton* ins = ui::toolBarButton(this, "btIns", "Добавить", "Добавить");
    // The add button is created so button("btIns") can find it by name, but it stays hidden.
    ins->setVisible(false);
    QToolButton* work = ui::toolBarButton(this, "btWork", "Обработать документ ",
                                          "Обработать документ", QKeySequence(Qt::Key_F4));
    work->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QToolButton* close = ui::toolBarButton(this, "btClose", "Выход (Alt+F4)", "Выход",
                                           QKeySequence(Qt::ALT | Qt::Key_F4));
    close->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addWidget(ins);
    bar->addWidget(work);
    bar->addWidget(close);
    bar->addStretch();
    bar->addWidget(new QLabel(QStringLiteral("Упорядочить по:")));
    cbIndex_ = makeRegisterOrderBox(this);
    bar->addWidget(cbIndex_);
    connect(work, &QToolButton::clicked, this, [this] { btWorkClick(); });
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    // openedRegister_ records that this window opened the register, so the destructor closes only
    // a register it opened itself and leaves one opened by the caller open.
    if (!reg_.isOpen()) {
        reg_.open();
        openedRegister_ = true;
    }
    const std::vector<std::string> orders = reg_.indexNames();
    // The NPPFOR order is added only when the register lacks it, so the setIndexName call below
    // can select it.
    if (std::find(orders.begin(), orders.end(), "NPPFOR") == orders.end())
        data::addRegisterOrders(reg_);
    reg_.setIndexName("NPPFOR");
    // Moves to the first row in the newly selected order before the model is built over the
    // register.
    reg_.first();

    const auto stateText = [](const data::Dataset& ds) {
        return ui::toQString(core::dCurFromBankSOOB1GetText(ds.value("SOOB1")));
    };
    std::vector<ui::DatasetColumn> columns = {
        {"NPACH", QStringLiteral("N док."), {}, 60},
        {"DATFOR", QStringLiteral("Создан"), {}, 80},
        {"DATRECV", QStringLiteral("Получен"), {}, 80},
        {"SOOB1", QStringLiteral("Состояние"), stateText, 160},
        {"FILENAME", QStringLiteral("Файл"), {}, 180},
        {"NOTE", QStringLiteral("Тип документа"), {}, 300},
    };
    model_ = std::make_unique<ui::DatasetTableModel>(reg_, std::move(columns));
    // Only the state cell is recoloured. An invalid QColor, returned for a state with no colour,
    // leaves the default foreground.
    model_->setRowStyle([](const data::Dataset& ds, ui::RowStyle& style) {
        const QColor c = curStateQColor(
            CurFromBankStateColourOf(core::dCurFromBankSOOB1GetText(ds.value("SOOB1"))));
        if (c.isValid()) style.setCellForeground(kFromBankStateColumn, c);
    });
    // cbIndex_ is given to the grid helper and is also connected to cbIndexChange, which reorders
    // the register through orderRegister.
    grid_ = makeRegisterGrid(this, *model_, reg_, prompt_, cbIndex_);
    connect(cbIndex_, &QComboBox::currentIndexChanged, this, &FromBankListWindow::cbIndexChange);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(grid_, 1);
    // The default size is set before restorePlacement, so a stored placement, when restored, is
    // not overwritten by it.
    resize(860, 420);
    restorePlacement();
}

FromBankListWindow::~FromBankListWindow() {
    // The grid is detached from the model before the model is destroyed, and both happen before
    // the index is cleared and the register is closed.
    if (grid_ != nullptr) grid_->setDatasetModel(nullptr);
    model_.reset();
    // An Error from clearing the index is swallowed so it cannot escape the destructor.
    try {
        reg_.setIndexName("");
    } catch (const Error&) {
        // The natural order comes back with the next opening anyway.
    }
    if (openedRegister_) data::closeQuietly(reg_);
}

QToolButton* FromBankListWindow::button(const char* name) const {
    return findChild<QToolButton*>(QString::fromUtf8(name));
}

void FromBankListWindow::cbIndexChange(int item) {
    orderRegister(reg_, item, prompt_);
}

// QDialog routes accept and reject through done, including btClose's reject, so the placement is
// saved on each of those close paths.
void FromBankListWindow::done(int result) {
    savePlacement();
    QDialog::done(result);
}

void FromBankListWindow::restorePlacement() {
    ui::restoreWindowPlacement(*this, mainIni_, kCurFromBankSection);
}

void FromBankListWindow::savePlacement() const {
    ui::saveWindowPlacement(*this, mainIni_, kCurFromBankSection);
}

TfrmCurFromBank::TfrmCurFromBank(data::Register& curFromBank, Prompt& prompt, fs::path mainIni,
                                 fs::path programDir, const report::FunctionTable* functions,
                                 CurFromBankSeams seams, QWidget* parent)
    : FromBankListWindow(curFromBank, prompt, std::move(mainIni), "frmCurFromBank",
                         kCurFromBankCaption, parent),
      programDir_(std::move(programDir)),
      functions_(functions),
      seams_(std::move(seams)) {}

void TfrmCurFromBank::btWorkClick() {
    CurFromBankServices services{prompt_, programDir_, {}, {}};
    services.showNotice = [this](const fs::path& reportTemplate, data::Dataset& notice) {
        report::Report r = report::Report::load(reportTemplate);
        r.setTitle("Уведомление о поступлении средств");
        r.addDataset(kCurNoticeDataset, notice);
        r.setFunctions(functions_);
        // When the test seam is set, it receives the fully built report (title, dataset and
        // functions) instead of a preview window.
        if (seams_.showReport)
            seams_.showReport(r);
        else
            r.preview(this, printSettings_);
    };
    services.saveFile = [this](const std::string& offered) -> std::optional<fs::path> {
        const auto picked = lv::ui::pickSaveFile(this, ui::toQString(kCurFromBankSaveTitle), {},
                                                 ui::toQString(offered));
        // No pick yields nullopt; otherwise only the chosen path is passed back.
        if (!picked) return std::nullopt;
        return picked->path;
    };
    ProcessCurFromBank(reg_, services);
}

}  // namespace lv::currency
