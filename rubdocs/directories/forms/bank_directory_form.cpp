/*
 * Shows the bank directory in a dataset grid with search and printing, and lets a picker choose a
 * bank. The constructor puts the columns, sort orders and tools onto DirectoryForm. OK and a
 * double click go through btSaveClick, which accepts only when ConfirmBankChoice passes the row's
 * REAL state. pickBank builds a picker, puts the dataset on the wanted BIC, runs the form modally
 * and reads the row left current into a BankPick.
 */
#include "rubdocs/directories/forms/bank_directory_form.h"

#include <QPushButton>

#include "platform/base/error.h"
#include "platform/ui/qt_text.h"
#include "rubdocs/directories/directory_lookup.h"
#include "rubdocs/directories/forms/directory_print.h"
#include "rubdocs/orders/bank_choice.h"

namespace lv::rubdocs {

namespace {

std::vector<lv::ui::DatasetColumn> bankColumns() {
    return {
        {"MFOPL", QStringLiteral("БИК банка"), {}, 84},
        {"BANKPL", QStringLiteral("Наименование банка"),
         [](const data::Dataset& ds) {
             // The name column joins BANKPL and BANKPL1, as readBank does for the picked name.
             return lv::ui::toQString(ds.text("BANKPL") + ds.text("BANKPL1"));
         },
         280},
        {"KSRPL", QStringLiteral("Корсчет"), {}, 172},
        {"GORPL", QStringLiteral("Город"), {}, 180},
        {"REAL", QStringLiteral("Примечание"), {}, 100},
    };
}

}  // namespace

BankPick readBank(const data::Dataset& bank) {
    return {bank.text("MFOPL"), bank.text("KSRPL"), bank.text("GORPL"), bank.text("REGIONPL"),
            bank.text("BANKPL") + bank.text("BANKPL1")};
}

TfrmSprBnk::TfrmSprBnk(data::Dataset& bank, DirectoryMode mode, Prompt& prompt, TFindForm* findForm,
                       DirectoryPrinting printing, QWidget* parent)
    : DirectoryForm(
          bank, mode, bankColumns(),
          {{QStringLiteral("БИК банка"), "MFOPL"}, {QStringLiteral("Наименование"), "BANKPL"}},
          prompt, parent),
      search_(prompt, findForm, bank,
              {{"MfoPl", QStringLiteral("БИК банка")},
               {"BankPl", QStringLiteral("Наименование банка")},
               {"KsrPl", QStringLiteral("Корсчет")}}),
      printing_(std::move(printing)) {
    setObjectName(QStringLiteral("frmSprBnk"));
    setWindowTitle(QStringLiteral("Справочник банков"));
    addSearchTools(search_, QStringLiteral("Поиск (Ctrl+F3)"));
    addTool(QStringLiteral("btPrint"), QStringLiteral("Печать"),
            QStringLiteral("Печать текущей записи (F5)"), QKeySequence(Qt::Key_F5),
            QStringLiteral("Печать"), [this] {
                printDirectory(this, prompt_, DirectoryReport::Banks, dataset(), printing_);
            });
    addCloseTool();
    okButton()->setText(QStringLiteral("Ok"));
    okButton()->setDefault(mode == DirectoryMode::Picker);
    // Order 1 is the second of the two given, sorting by BANKPL.
    selectOrder(1);  // by name
    resize(880, 460);
}

void TfrmSprBnk::btSaveClick() {
    // With an empty directory there is nothing to judge, and the form stays open.
    if (dataset().isEmpty()) return;
    try {
        // When the state is refused, accept is not called and the picker stays open on the same
        // bank.
        if (ConfirmBankChoice(dataset().text("REAL"), prompt_)) accept();
    } catch (const Error& e) {
        showError(e);
    }
}

// A picker chooses on a double click as on OK, with the same judgement of the bank's state; the
// directory itself chooses nothing.
void TfrmSprBnk::rowDoubleClicked() {
    if (mode() == DirectoryMode::Picker) btSaveClick();
}

std::optional<BankPick> pickBank(QWidget* parent, data::Dataset& bank, Prompt& prompt,
                                 TFindForm* findForm, const std::string& bic) {
    try {
        TfrmSprBnk form(bank, DirectoryMode::Picker, prompt, findForm, {}, parent);
        // A picker disables find-again and hides printing, since it was built with no printing
        // settings.
        form.button(QStringLiteral("btFindAgain"))->setEnabled(false);
        form.button(QStringLiteral("btPrint"))->hide();
        // An empty BIC, or one that is not found, starts the picker on the first row.
        if (bic.empty() || !FindCodeFromFirst(bank, "MFOPL", bic)) bank.first();
        // The pick is read from the dataset after exec, so it is whatever row the form left
        // current.
        if (form.exec() != QDialog::Accepted || bank.isEmpty()) return std::nullopt;
        return readBank(bank);
    } catch (const Error& e) {
        // Errors from building or running the form are shown and treated as a cancel.
        prompt.error("Ошибка", e.what());
        return std::nullopt;
    }
}

}  // namespace lv::rubdocs
