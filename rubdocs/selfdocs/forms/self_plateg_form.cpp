/*
 * Implements the list window of the own-documents book on SELFDOK. The constructor opens the
 * partner table and the book only if they are closed and remembers which ones it opened, so the
 * destructor closes only those. Every command runs inside guarded, and the editor is reached only
 * through the `editor` callbacks. Inserting, editing and copying all follow one order: the grid
 * catches up, the book is put into append or edit state, then the editor fills its controls and is
 * shown. Any result other than Accepted cancels the pending edit, and a copy that was not saved is
 * deleted again.
 */
#include "rubdocs/selfdocs/forms/self_plateg_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/settings/settings.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/report/report.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/qt_text.h"
#include "rubdocs/lists/document_list.h"
#include "rubdocs/lists/document_list_ops.h"
#include "rubdocs/selfdocs/self_doc_book.h"

namespace lv::rubdocs {

using lv::ui::toQString;

namespace {

// The tool names are the keys that setAction, button() and popupItems use to find each button, so
// a name changed here must change in all three places.
const std::vector<DocListWindow::Tool> kSelfTools = {
    {"btIns", "Добавить", "Добавить (Ins)"},
    {"btEdit", "Изменить", "Редактировать (F4)"},
    {"CopyPltBtn", "Копия", "Копировать (Ctrl+F4)"},
    {"btDel", "Удалить", "Удалить (Del)"},
    {"btFind", "Поиск", "Поиск (Ctrl+F3)"},
    {"btFindAgain", "Далее", "Продолжить поиск (F3)"},
    {"btPrint", "Печать", "Печать (F5)"},
    {"btClose", "Выход", "Выход (Alt+F4)"},
};

// Concatenates the two columns with no separator between them, because a party name is stored
// split across two fields.
QString selfJoinedName(const data::Dataset& ds, const char* a, const char* b) {
    return toQString(ds.text(a) + ds.text(b));
}

}  // namespace

// Only MultiSelect is read from the main ini; the work date and showSrokPlt are passed through as
// given.
SPlategConfig SPlategConfig::read(const core::TDM& dm, Date workDate, bool showSrokPlt) {
    SPlategConfig c;
    c.workDate = workDate;
    c.showSrokPlt = showSrokPlt;
    // If the settings file cannot be read, the Error is caught and multiSelect stays false, so the
    // grid selects one row at a time.
    try {
        c.multiSelect = core::ConfigFile(dm.layout().mainIni).flag(core::cfg::MultiSelect);
    } catch (const Error&) {
        // Unreadable settings: single rows.
    }
    return c;
}

TfrmSPlateg::TfrmSPlateg(core::TDM& dm, Prompt& prompt, TFindForm* findForm, SPlategConfig config,
                         QWidget* parent)
    : DocListWindow(prompt, findForm, dm.DSDok, parent), dm_(dm), config_(config) {
    setObjectName(QStringLiteral("frmSPlateg"));
    try {
        // The partner table is opened here only if the caller has not already opened it, so a
        // caller that opened it keeps it open after this window is gone.
        openedPartners_ = !dm_.dSprKlid.isOpen();
        if (openedPartners_) dm_.dSprKlid.open();
        openedBook_ = !table_.isOpen();
        if (openedBook_) table_.open();
        // Index tags are matched case-insensitively; if no tag is named NPP, the book's current
        // order is kept.
        for (const auto& tag : table_.indexNames())
            if (equalNoCase(tag, "NPP")) table_.setIndexName(tag);
        table_.first();
    } catch (const Error& e) {
        prompt_.error("Ошибка", e.what());
    }
    build();
}

// The grid is released first, any pending edit is cancelled, and only the tables this window
// opened are closed.
TfrmSPlateg::~TfrmSPlateg() {
    releaseGrid();
    if (table_.isOpen()) {
        if (table_.isEditing()) table_.cancel();
        if (openedBook_) table_.close();
    }
    if (openedPartners_ && dm_.dSprKlid.isOpen()) dm_.dSprKlid.close();
}

void TfrmSPlateg::build() {
    setWindowTitle(QStringLiteral("Документы в банк (в произвольной форме)"));
    QHBoxLayout* tools = buildToolBar(kSelfTools, SelfOrderItems());

    std::vector<ui::DatasetColumn> cols = {
        {"NPP", QStringLiteral("N док."), {}, 64},
        {"DATFOR", QStringLiteral("Дата"), {}, 84},
        {"SUMDOK", QStringLiteral("Сумма"),
         [](const data::Dataset& ds) {
             return ds.isNull("SUMDOK") ? QString() : toQString(ds.money("SUMDOK").format());
         },
         110},
        {"PLAT1", QStringLiteral("Плательщик"),
         [](const data::Dataset& ds) { return selfJoinedName(ds, "PLAT1", "PLAT2"); }, 220},
        {"POL1", QStringLiteral("Получатель"),
         [](const data::Dataset& ds) { return selfJoinedName(ds, "POL1", "POL2"); }, 220},
    };
    // SelfOrderItemOfField ties each grid column to an item of the order box filled by
    // buildToolBar.
    buildGrid(std::move(cols), config_.multiSelect, &SelfOrderItemOfField);

    const std::pair<const char*, void (TfrmSPlateg::*)()> handlers[] = {
        {"btIns", &TfrmSPlateg::btInsClick},
        {"btEdit", &TfrmSPlateg::btEditClick},
        {"CopyPltBtn", &TfrmSPlateg::CopyPltBtnClick},
        {"btDel", &TfrmSPlateg::btDelClick},
        {"btFind", &TfrmSPlateg::btFindClick},
        {"btFindAgain", &TfrmSPlateg::btFindAgainClick},
        {"btPrint", &TfrmSPlateg::btPrintClick},
    };
    // fn is copied into each lambda, so every button keeps its own member pointer after the loop
    // ends.
    for (const auto& [name, fn] : handlers) setAction(name, [this, fn = fn] { (this->*fn)(); });
    setAction("btClose", [this] { reject(); });
    // Find-again starts disabled and stays that way until a search has been run.
    button("btFindAgain")->setEnabled(false);

    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { btEditClick(); });
    connect(cbIndex_, &QComboBox::activated, this, &TfrmSPlateg::cbIndexChange);
    cbIndex_->setCurrentIndex(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addLayout(tools);
    layout->addWidget(grid_, 1);
    resize(680, 420);
}

// ---- the editor

bool TfrmSPlateg::editorReady() {
    // The check fails if any of fillForNew, fillFromRow or exec is unset; the user gets a warning
    // and the book is left untouched.
    if (editor.available()) return true;
    prompt_.warning("Сообщение", kSelfEditorMissingText);
    return false;
}

// The fill runs while the book is already on the row, in append or edit state. A result other than
// Accepted cancels that state, so a freshly appended row disappears and an edited row keeps its
// stored values.
int TfrmSPlateg::showEditor(const std::function<void(data::Dataset&)>& fill) {
    fill(table_);
    const int result = editor.exec();
    if (result != QDialog::Accepted && table_.isEditing()) table_.cancel();
    return result;
}

void TfrmSPlateg::btInsClick() {
    if (!table_.isOpen() || !editorReady()) return;
    guarded([&] {
        // The rows stay shown behind the editor, which holds the book in editing until it
        // closes: the grid reads what it shows before the book leaves browsing.
        model_->catchUp();
        table_.append();
        showEditor(editor.fillForNew);
    });
}

// Returns 0 without showing anything when the book is closed, empty or has no editor.
int TfrmSPlateg::ViewEdit() {
    if (!table_.isOpen() || table_.isEmpty() || !editorReady()) return 0;
    model_->catchUp();
    table_.edit();
    return showEditor(editor.fillFromRow);
}

void TfrmSPlateg::btEditClick() {
    guarded([&] { ViewEdit(); });
}

// The pending edit is cancelled first so the book can move to the copy's bookmark; if the bookmark
// can no longer be reached, nothing is deleted.
void TfrmSPlateg::dropCopy(data::Bookmark copy) {
    if (table_.isEditing()) table_.cancel();
    if (table_.gotoBookmark(copy)) table_.deleteRecord();
}

void TfrmSPlateg::CopyPltBtnClick() {
    if (!table_.isOpen()) return;
    // Copying from an empty book acts as an insert.
    if (table_.isEmpty()) {
        btInsClick();
        return;
    }
    if (!editorReady()) return;
    guarded([&] {
        // The copy is appended as a new row, and its bookmark is taken at once so the row can be
        // found again whether the edit fails or is cancelled.
        AppendSelfCopy(table_, config_.workDate);
        const data::Bookmark copy = table_.bookmark();
        int result = QDialog::Rejected;
        try {
            model_->catchUp();
            table_.edit();
            // fillForCopy is optional; when it is unset the copy is shown through fillFromRow.
            result = showEditor(editor.fillForCopy ? editor.fillForCopy : editor.fillFromRow);
        } catch (const Error&) {
            // The copy goes with the edit that failed; the error is shown as any other.
            dropCopy(copy);
            throw;
        }
        if (result != QDialog::Accepted) dropCopy(copy);
    });
}

void TfrmSPlateg::btDelClick() {
    guarded([&] {
        if (!table_.isOpen() || table_.isEmpty()) return;
        // The confirmation shows the trimmed number and the date of the row that is about to be
        // deleted.
        if (!askDelete(trimmed(table_.text("NPP")), table_.date("DATFOR"))) return;
        table_.deleteRecord();
    });
}

// ---- searching and ordering

void TfrmSPlateg::btFindClick() {
    findWith({{"NPP", QStringLiteral("№ документа")},
              {"DatFor", QStringLiteral("Дата документа")},
              {"Plat1", QStringLiteral("Плательщик")},
              {"Pol1", QStringLiteral("Получатель")},
              {"SumDok", QStringLiteral("Сумма")}});
}

void TfrmSPlateg::btFindAgainClick() {
    findAgain();
}

void TfrmSPlateg::cbIndexChange(int item) {
    guarded([&] {
        // The chosen order item names a field, which is matched case-insensitively against the
        // index tags; if no tag matches, the old order stays, and the refresh runs either way.
        const std::string field = SelfOrderField(item);
        for (const auto& tag : table_.indexNames())
            if (equalNoCase(tag, field)) table_.setIndexName(tag);
        table_.refresh();
    });
}

// ---- printing

void TfrmSPlateg::btPrintClick() {
    guarded([&] {
        if (!table_.isOpen() || table_.isEmpty()) return;
        // The template is the one used for payment orders, so each row of the book prints on the
        // same form as a payment order.
        auto r = report::Report::load(PaymentOrderTemplate(dm_.layout()));
        r.setTitle(kPaymentOrderTitle);
        // The term variable holds "Да" when the term is to be printed and is empty otherwise.
        r.setVariable(kPrintTermVariable, data::Value::text(config_.showSrokPlt ? "Да" : ""));
        // The book's row is printed on the same form as a document to the bank.
        SelfDocPrintRow row(table_);
        // Only the current row is printed, even when several rows are selected.
        r.addDataset("DOK", row, report::Range::CurrentRow);
        r.setFunctions(&dm_.reportFunctions());
        printRows(r, true);
    });
}

// ---- the pop-up menu

std::vector<DocListWindow::MenuItem> TfrmSPlateg::popupItems() const {
    // Each item is keyed by a tool name from kSelfTools, so the menu drives the same buttons as
    // the tool bar.
    return {
        {"CopyPltBtn", "Копировать документ"},
        {"btIns", "Добавить новый"},
        {"btEdit", "Редактировать документ"},
        {nullptr, nullptr},
        {"btDel", "Удалить документ"},
        {nullptr, nullptr},
        {"btFind", "Найти"},
        {"btFindAgain", "Найти далее"},
        {nullptr, nullptr},
        {"btPrint", "Печать"},
        {nullptr, nullptr},
        {"btClose", "Закрыть окно"},
    };
}

}  // namespace lv::rubdocs
