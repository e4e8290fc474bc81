/*
 * Implements the payment order editor dialog: it builds a form of payer, payee, tax and VAT
 * fields, loads a PaymentOrder into it, and turns the controls back into a PaymentOrder for
 * saving. run() and view() drive each session. They open or append a row of the DDok dataset, call
 * fill(), run the modal loop, and cancel any pending edit that was not saved. collect() starts
 * from base_, the order last filled, so that values with no editable control survive a save. Leave
 * checks, char filters and focus handlers validate fields as the user moves through them. The
 * payee_ tracker decides whether a changed BIC should wipe the payee fields typed for the old
 * bank.
 */
#include "rubdocs/orders/forms/payment_order_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/documents/document_amount.h"
#include "core/documents/dok_fields.h"
#include "core/text/amount_words.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/ui/code_page_guard.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/edit_mask.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_position.h"
#include "rubdocs/directories/account_key.h"
#include "rubdocs/directories/code_directories.h"
#include "rubdocs/directories/directory_lookup.h"
#include "rubdocs/directories/doc_text.h"
#include "rubdocs/directories/forms/code_directory_form.h"
#include "rubdocs/directories/forms/input_keys.h"
#include "rubdocs/directories/forms/partner_directory_form.h"
#include "rubdocs/directories/partner_directory.h"
#include "rubdocs/orders/doc_number.h"
#include "rubdocs/orders/forms/amount_words_box.h"
#include "rubdocs/orders/forms/no_doc_err.h"
#include "rubdocs/orders/forms/payment_editor_parts.h"
#include "rubdocs/orders/payment_document.h"

namespace lv::rubdocs {

using lv::ui::EditMask;
using lv::ui::toQString;
using lv::ui::toStd;

using editor::kDateMask;
using editor::kPairGap;
using editor::lineEdit;
using editor::maskValue;
using editor::pickerButton;
using editor::plainText;
using editor::rowLayout;
using editor::showMasked;
using editor::withButton;

namespace {

// Edit mask of the document number field; the same mask is handed to buildHeadRow, maskValue and
// numberFieldExit so the value is written and read back with one format.
constexpr const char* kNumberMask = "999999;0; ";
// An all-zero account of the 20 characters accountExit demands; accountExit skips the control-key
// check for it.
constexpr const char* kZeroAccount = "00000000000000000000";

}  // namespace

// The editable flag, VAT rate and settings in config_ are read by build(), so config_ is set in
// the initializer list before build() runs.
TFrmPlt::TFrmPlt(core::TDM& dm, Prompt& prompt, TFindForm* findForm, PaymentEditorConfig config,
                 QWidget* parent)
    : PaymentEditorDialog(dm, prompt, findForm, "FrmPlt", parent), config_(config) {
    // build() must come before wireKeys(), which hands the widgets it creates to InputKeys; the
    // code page guard is made last and is what btSaveClick asks before saving.
    build();
    wireKeys();
    codePage_ = new ui::CodePageGuard(this, CodePage::Cp866, prompt_);
}

// The handlers of focus changes read the controls: they go before the controls do.
TFrmPlt::~TFrmPlt() {
    bicPol_->disconnect(this);
    schetPol_->disconnect(this);
}

// Lays out the grid row by row: r is advanced only after the last widget of a grid row is placed.
// Connections and picker hot keys come after all widgets exist.
void TFrmPlt::build() {
    mainPanel_ = new QWidget;
    mainPanel_->setObjectName(QStringLiteral("MainPanel"));
    auto* g = new QGridLayout(mainPanel_);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);

    // The head row helper creates the number, date and payment-kind controls and field 101 with
    // its picker button; only the pointers are kept here.
    const editor::HeadRow head = editor::buildHeadRow(this, kNumberMask, 80);
    edNumber_ = head.number;
    meData_ = head.date;
    cbVidPl_ = head.kind;
    dbe101_ = head.dbe101;
    auto* b101 = head.b101;
    int r = 0;
    g->addLayout(head.layout, r++, 0, 1, 4);

    innPl_ = lineEdit("dbeInnPl", true);
    kppBox_ = new QCheckBox(QStringLiteral("КПП"));
    kppBox_->setObjectName(QStringLiteral("KPPCBox"));
    kppEdit_ = lineEdit("KPPDBEdit");
    // KPP holds 9 characters; the payee KPP below has the same limit, and the payee INN allows 12.
    kppEdit_->setMaxLength(9);
    edPlat_ = lineEdit("edPlat", true);
    bnkPl_ = lineEdit("edBnkPl", true);
    gorodPl_ = lineEdit("dbeGorodPl", true);
    schetPl_ = lineEdit("DBEdit3", true);
    bicPl_ = lineEdit("DBEdit4", true);
    ksrPl_ = lineEdit("DBEdit5", true);
    summa_ = lineEdit("dbeSumma");
    summa_->setMaxLength(16);
    auto* innRow = rowLayout();
    innRow->addWidget(new QLabel(QStringLiteral("ИНН")));
    innRow->addWidget(innPl_);
    innRow->addSpacing(kPairGap);
    innRow->addWidget(kppBox_);
    innRow->addWidget(kppEdit_);
    innRow->addStretch();
    innRow->addWidget(new QLabel(QStringLiteral("Сумма")));
    innRow->addWidget(summa_);
    g->addLayout(innRow, r++, 0, 1, 4);
    g->addWidget(new QLabel(QStringLiteral("Плательщик")), r, 0);
    g->addWidget(edPlat_, r, 1);
    g->addWidget(new QLabel(QStringLiteral("Сч. №")), r, 2);
    g->addWidget(schetPl_, r++, 3);
    g->addWidget(new QLabel(QStringLiteral("Банк плательщика")), r, 0);
    g->addWidget(bnkPl_, r, 1);
    g->addWidget(new QLabel(QStringLiteral("БИК")), r, 2);
    g->addWidget(bicPl_, r++, 3);
    g->addWidget(new QLabel(QStringLiteral("Город")), r, 0);
    g->addWidget(gorodPl_, r, 1);
    g->addWidget(new QLabel(QStringLiteral("Сч. №")), r, 2);
    g->addWidget(ksrPl_, r++, 3);

    bicPol_ = lineEdit("DBEdit7");
    bicPol_->setMaxLength(9);
    schetPol_ = lineEdit("dbeSchetPol");
    schetPol_->setMaxLength(24);
    ksrPol_ = lineEdit("dbeKsrPol", true);
    bnkPol_ = lineEdit("edBnkPol", true);
    gorodPol_ = lineEdit("dbeGorodPol", true);
    regionPol_ = lineEdit("dbeRegionPol", true);
    innPol_ = lineEdit("dbeInnPol");
    innPol_->setMaxLength(12);
    kppPol_ = lineEdit("dbeKppPol");
    kppPol_->setMaxLength(9);
    edPol_ = new QPlainTextEdit;
    edPol_->setObjectName(QStringLiteral("edPol"));
    edPol_->setTabChangesFocus(true);
    edPol_->setFixedHeight(44);
    editor::limitPlainText(edPol_, editor::kNameChars);
    auto* bBic = pickerButton(this);
    auto* bAccount = pickerButton(this);
    g->addWidget(new QLabel(QStringLiteral("Банк получателя")), r, 0);
    g->addWidget(bnkPol_, r, 1);
    g->addWidget(new QLabel(QStringLiteral("БИК")), r, 2);
    g->addWidget(withButton(bicPol_, bBic), r++, 3);
    g->addWidget(new QLabel(QStringLiteral("Город, регион")), r, 0);
    auto* place = rowLayout();
    place->addWidget(gorodPol_);
    place->addWidget(regionPol_);
    g->addLayout(place, r, 1);
    g->addWidget(new QLabel(QStringLiteral("Сч. №")), r, 2);
    g->addWidget(ksrPol_, r++, 3);
    auto* polRow = rowLayout();
    polRow->addWidget(new QLabel(QStringLiteral("ИНН")));
    polRow->addWidget(innPol_);
    polRow->addSpacing(kPairGap);
    polRow->addWidget(new QLabel(QStringLiteral("КПП")));
    polRow->addWidget(kppPol_);
    g->addLayout(polRow, r, 1);
    g->addWidget(new QLabel(QStringLiteral("Сч. №")), r, 2);
    g->addWidget(withButton(schetPol_, bAccount), r++, 3);
    g->addWidget(new QLabel(QStringLiteral("Получатель")), r, 0);
    g->addWidget(edPol_, r++, 1, 1, 3);

    meSrok_ = lineEdit("meSrok");
    EditMask(QString::fromLatin1(kDateMask)).applyTo(*meSrok_);
    meSrok_->setMaximumWidth(100);
    ochered_ = new QComboBox;
    ochered_->setObjectName(QStringLiteral("Ochered"));
    // Items are 1 to 5 in order, so a priority p sits at index p-1; fill() and collect() both rely
    // on this.
    for (int i = 1; i <= 5; ++i) ochered_->addItem(QString::number(i));
    kodDok_ = new QLabel(QStringLiteral("01"));
    kodDok_->setObjectName(QStringLiteral("dbKODDOK"));
    auto* termRow = rowLayout();
    auto* srokLabel = new QLabel(QStringLiteral("Срок плат."));
    termRow->addWidget(new QLabel(QStringLiteral("Вид оп.")));
    termRow->addWidget(kodDok_);
    termRow->addSpacing(16);
    termRow->addWidget(srokLabel);
    termRow->addWidget(meSrok_);
    termRow->addSpacing(16);
    termRow->addWidget(new QLabel(QStringLiteral("Очер. плат.")));
    termRow->addWidget(ochered_);
    termRow->addStretch();
    g->addLayout(termRow, r++, 0, 1, 4);
    // When the term field is hidden, collect() does not read it and keeps the loaded term instead.
    meSrok_->setVisible(config_.settings.showSrokPlt);
    srokLabel->setVisible(config_.settings.showSrokPlt);

    const editor::BudgetPanel budget = editor::buildBudgetPanel(this);
    nalogPanel_ = budget.panel;
    dbe104_ = budget.dbe104;
    dbe105_ = budget.dbe105;
    dbe106_ = budget.dbe106;
    me107_ = budget.me107;
    dbe108_ = budget.dbe108;
    me109_ = budget.me109;
    dbe110_ = budget.dbe110;
    QToolButton* b104 = budget.b104;
    QToolButton* b106 = budget.b106;
    QToolButton* b110 = budget.b110;
    g->addWidget(nalogPanel_, r++, 0, 1, 4);

    edNazn_ = new QPlainTextEdit;
    edNazn_->setObjectName(QStringLiteral("edNazn"));
    edNazn_->setTabChangesFocus(true);
    edNazn_->setFixedHeight(60);
    editor::limitPlainText(edNazn_, editor::kPurposeChars);
    auto* notes = new QToolButton;
    notes->setObjectName(QStringLiteral("btnNotes"));
    notes->setText(QStringLiteral("···"));
    notes->setFocusPolicy(Qt::NoFocus);
    notes->setToolTip(QStringLiteral("Выбрать из справочника назначений платежа"));
    auto* keep = new QToolButton;
    keep->setObjectName(QStringLiteral("SaveNaznBtn"));
    keep->setText(QStringLiteral("+"));
    keep->setFocusPolicy(Qt::NoFocus);
    keep->setToolTip(QStringLiteral("Запомнить назначение платежа в справочнике"));
    auto* naznButtons = new QVBoxLayout;
    naznButtons->addWidget(notes);
    naznButtons->addWidget(keep);
    naznButtons->addStretch();
    g->addWidget(new QLabel(QStringLiteral("Назначение\nплатежа")), r, 0);
    auto* nazn = rowLayout();
    nazn->addWidget(edNazn_, 1);
    nazn->addLayout(naznButtons);
    g->addLayout(nazn, r++, 1, 1, 3);

    // The VAT row calls updateVat() whenever its own controls change; vat_ is kept so fill() can
    // reset it to the configured rate.
    const editor::VatRow vat = editor::buildVatRow(config_.ndsRate, [this] { updateVat(); });
    vat_ = vat;
    ndsBox_ = vat.box;
    ndsRate_ = vat.rate;
    percent_ = vat.percent;
    ndsEdit_ = vat.line;
    g->addLayout(vat.layout, r++, 1, 1, 3);
    g->setColumnStretch(1, 3);
    g->setColumnStretch(3, 2);

    bottom_ = new QLabel;
    bottom_->setObjectName(QStringLiteral("BottomPanel"));
    const editor::SaveCancel saveCancel = editor::buildSaveCancel();
    save_ = saveCancel.save;
    cancel_ = saveCancel.cancel;
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bottom_, 1);
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mainPanel_);
    layout->addLayout(buttons);
    setMinimumWidth(900);
    amountWords_ = new TAmountWordsBox(this);

    // A read-only configuration disables the whole panel, which also switches off the picker hot
    // keys through the check given to PickerKeys.
    mainPanel_->setEnabled(config_.editable);
    save_->setVisible(config_.editable);

    bAccount->setObjectName(QStringLiteral("dbeSchetPolBtn"));
    bBic->setObjectName(QStringLiteral("DBEdit7Btn"));
    // Each budget picker button fills its field from one code directory; the third argument names
    // a further widget of the form passed along with it.
    connect(b101, &QToolButton::clicked, this, &TFrmPlt::pickStatus);
    connect(b104, &QToolButton::clicked, this, [this] {
        pickBudgetCode(dbe104_, static_cast<int>(CodeDirectoryId::BudgetCodes), dbe105_);
    });
    connect(b106, &QToolButton::clicked, this, [this] {
        pickBudgetCode(dbe106_, static_cast<int>(CodeDirectoryId::PaymentBases), me107_);
    });
    connect(b110, &QToolButton::clicked, this, [this] {
        pickBudgetCode(dbe110_, static_cast<int>(CodeDirectoryId::PaymentTypes), edNazn_);
    });
    connect(bAccount, &QToolButton::clicked, this, &TFrmPlt::pickPartnerForPayee);
    connect(bBic, &QToolButton::clicked, this, &TFrmPlt::pickBankForPayee);
    connect(notes, &QToolButton::clicked, this, &TFrmPlt::pickPurpose);
    connect(keep, &QToolButton::clicked, this, &TFrmPlt::savePurpose);
    connect(save_, &QPushButton::clicked, this, &TFrmPlt::btSaveClick);
    // Cancelling drops a pending DDok edit before closing, so run() finds nothing to cancel
    // afterwards.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (dm_.DDok.isEditing()) dm_.DDok.cancel();
        done(QDialog::Rejected);
    });
    // Ticking the box fills the KPP from the first row of DSprMain; a read error leaves it empty
    // rather than stopping the dialog. fill() blocks this signal so loading a document keeps its
    // own KPP.
    connect(kppBox_, &QCheckBox::toggled, this, [this](bool on) {
        kppEdit_->setVisible(on);
        if (on) {
            try {
                data::OpenForScope open(dm_.DSprMain);
                dm_.DSprMain.first();
                kppEdit_->setText(toQString(trimmed(dm_.DSprMain.text("KPP"))));
            } catch (const Error&) {
                kppEdit_->clear();
            }
        } else {
            kppEdit_->clear();
        }
    });
    // textEdited fires only for user typing, not for setText in fill(), so loading an order does
    // not recompute its stored VAT line.
    connect(summa_, &QLineEdit::textEdited, this, [this] { updateVat(); });
    connect(edNazn_, &QPlainTextEdit::textChanged, this, [this] { updatePurposeHint(); });
    // Hot keys only act while the main panel is enabled, so a view-only document cannot be changed
    // through them.
    pickerKeys_ = new editor::PickerKeys(this, [this] { return mainPanel_->isEnabled(); });
    pickerKeys_->add({
        {QKeySequence(Qt::Key_F2), b101, dbe101_, "Статус плательщика (101): выбор из справочника"},
        {QKeySequence(Qt::Key_F3), bBic, bicPol_,
         "БИК банка получателя: выбор из справочника банков"},
        {QKeySequence(Qt::Key_F5), bAccount, schetPol_,
         "Счет получателя: выбор из справочника деловых партнеров"},
        {QKeySequence(Qt::Key_F6), b104, dbe104_, "КБК (104): выбор из справочника"},
        {QKeySequence(Qt::Key_F7), b106, dbe106_, "Основание платежа (106): выбор из справочника"},
        {QKeySequence(Qt::Key_F8), b110, dbe110_, "Тип платежа (110): выбор из справочника"},
        {QKeySequence(Qt::Key_F9), notes, nullptr,
         "Назначение платежа: выбор из справочника назначений"},
        {QKeySequence(Qt::SHIFT | Qt::Key_F9), keep, nullptr,
         "Запомнить назначение платежа в справочнике"},
    });
    // Sets the tooltip once for the empty form; later it follows every change of the purpose text.
    updatePurposeHint();
}

// The purpose's own hint, and the keys of its buttons (the field shows no other tooltip).
void TFrmPlt::updatePurposeHint() {
    // PurposeHint gets the VAT line only as far as it is visible. For example, an empty hint
    // leaves just the key text, otherwise the hint comes first, followed by a blank line and the
    // keys.
    const QString hint =
        toQString(PurposeHint(plainText(edNazn_), toStd(ndsEdit_->text()), ndsEdit_->isVisible()));
    const QString keys = QStringLiteral("F9: выбор из справочника назначений, Shift+F9: запомнить");
    edNazn_->setToolTip(hint.isEmpty() ? keys : hint + QStringLiteral("\n\n") + keys);
}

// Registers field order, leave checks and character filters with InputKeys. The focus handlers are
// also connected here, which touch the BIC and amount fields as focus arrives.
void TFrmPlt::wireKeys() {
    keys_ = new InputKeys(prompt_, this);
    keys_->setChain({edNumber_, meData_,   cbVidPl_, dbe101_,  kppBox_, kppEdit_, summa_,
                     bicPol_,   schetPol_, innPol_,  kppPol_,  edPol_,  meSrok_,  ochered_,
                     dbe104_,   dbe105_,   dbe106_,  me107_,   dbe108_, me109_,   dbe110_,
                     edNazn_,   ndsBox_,   ndsRate_, ndsEdit_, save_,   cancel_});
    keys_->setEscapeWidget(cancel_);
    // Down from Cancel wraps round to the number field, the first in the chain.
    keys_->setArrow(cancel_, Qt::Key_Down, edNumber_);
    // After the VAT line the next stop is Save, or Cancel when Save is hidden for a view-only
    // document.
    keys_->setNext(ndsEdit_, [this]() -> QWidget* { return save_->isVisible() ? save_ : cancel_; });
    // Without a payer status the tax fields are not needed: the panel is hidden and focus goes
    // straight to the purpose. With a status it goes on to field 104.
    keys_->setNext(ochered_, [this]() -> QWidget* {
        if (!trimmed(toStd(dbe101_->text())).empty()) return dbe104_;
        setTaxPanel(false);
        return edNazn_;
    });
    keys_->setLeaveCheck(edNumber_, [this] { return numberExit(); });
    keys_->setLeaveCheck(meData_, [this] { return dateExit(meData_); });
    keys_->setLeaveCheck(meSrok_, [this] { return dateExit(meSrok_); });
    // Unlike dateExit, field 109 may also be left blank.
    keys_->setLeaveCheck(me109_, [this] {
        const QString v = maskValue(kDateMask, me109_);
        return isBlankDateText(toStd(v)) || Date::parseDots(toStd(v)).has_value();
    });
    // The amount check is skipped after Escape and outside editing, see amountExit.
    keys_->setLeaveCheck(summa_, [this] { return amountExit(); });
    keys_->setCharFilter(innPol_, InputKeys::digit);
    keys_->setCharFilter(kppEdit_, InputKeys::digit);
    // The account accepts digits, dots and spaces, and a comma is turned into a dot.
    keys_->setCharFilter(
        schetPol_,
        [](QChar c) {
            return InputKeys::digit(c) || c == QLatin1Char('.') || c == QLatin1Char(' ');
        },
        [](QChar c) { return c == QLatin1Char(',') ? QLatin1Char('.') : c; });
    // BIC and account are checked on editingFinished rather than through leave checks, so an
    // unknown value only beeps and never holds the focus.
    connect(bicPol_, &QLineEdit::editingFinished, this, &TFrmPlt::bicExit);
    connect(schetPol_, &QLineEdit::editingFinished, this, &TFrmPlt::accountExit);
    // focusChanged is an application-wide signal; with this as context it is dropped when the
    // dialog is destroyed.
    QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now == bicPol_) bicEnter();
        if (now == summa_) {
            // The words of an amount being typed anew would be out of date.
            amountWords_->hide();
            // A value the amount helper marks is cleared as the field is entered so typing starts
            // afresh.
            if (core::AmountClearsOnEntering(toStd(summa_->text()))) summa_->clear();
        }
    });
}

// Finds a control by object name, as returned from the field checks and the save outcome; null
// when no child has that name, which both callers test.
QWidget* TFrmPlt::control(const char* name) const {
    return findChild<QWidget*>(QString::fromLatin1(name));
}

// ---------------------------------------------------------------- filling and collecting

void TFrmPlt::fill(const PaymentOrder& o) {
    // base_ keeps the whole order, including parts with no control here, for collect() to start
    // from.
    base_ = o;
    escapePressed_ = false;
    edNumber_->setText(o.number ? QString::number(*o.number) : QString());
    showMasked(kDateMask, meData_, o.date.toDots());
    const int kind = PaymentKindPosition(o.paymentKind);
    // A kind position of 1 or more selects index position-1; a position of 0 or less falls back to
    // index 2. So position 3 gives index 2, and position 0 also gives index 2.
    cbVidPl_->setCurrentIndex(kind > 0 ? kind - 1 : 2);
    dbe101_->setText(toQString(trimmed(o.budget.payerStatus)));
    innPl_->setText(toQString(trimmed(o.payer.inn)));
    edPlat_->setText(toQString(o.payer.name));
    edPlat_->setCursorPosition(0);
    kppBox_->blockSignals(true);
    kppBox_->setChecked(!trimmed(o.payer.kpp).empty());
    kppBox_->blockSignals(false);
    kppEdit_->setText(toQString(trimmed(o.payer.kpp)));
    kppEdit_->setVisible(kppBox_->isChecked());
    bnkPl_->setText(toQString(o.payer.bankName));
    gorodPl_->setText(toQString(o.payer.city));
    schetPl_->setText(toQString(o.payer.account));
    bicPl_->setText(toQString(o.payer.bic));
    ksrPl_->setText(toQString(o.payer.corrAccount));
    // Only a positive amount is shown; a missing or zero amount leaves the field empty.
    summa_->setText(o.amount && *o.amount > Money() ? toQString(o.amount->format()) : QString());
    bicPol_->setText(toQString(trimmed(o.payee.bic)));
    // The bank the payee shown is at: the bank field's focus may be lost before it is ever had
    // (a message box opening while the focus passes on), and that must not read as a new bank.
    payee_.opened(o.payee.bic);
    schetPol_->setText(toQString(trimmed(o.payee.account)));
    ksrPol_->setText(toQString(o.payee.corrAccount));
    bnkPol_->setText(toQString(o.payee.bankName));
    gorodPol_->setText(toQString(o.payee.city));
    regionPol_->setText(toQString(o.payee.region));
    innPol_->setText(toQString(trimmed(o.payee.inn)));
    kppPol_->setText(toQString(trimmed(o.payee.kpp)));
    edPol_->setPlainText(toQString(o.payee.name));
    showMasked(kDateMask, meSrok_, o.term.toDots());
    const std::string pr = trimmed(o.priority);
    // Priority "1" to "5" selects index 0 to 4; anything else, e.g. "" or "7", selects index 4,
    // i.e. priority 5.
    ochered_->setCurrentIndex(pr.size() == 1 && pr[0] >= '1' && pr[0] <= '5' ? pr[0] - '1' : 4);
    const BudgetFields& b = o.budget;
    dbe104_->setText(toQString(trimmed(b.classification)));
    dbe105_->setText(toQString(trimmed(b.okato)));
    dbe106_->setText(toQString(trimmed(b.basis)));
    // The period mask depends on the payer status; applying it before showMasked makes the value
    // fit the right pattern. A period or document date of "0" is shown as blank.
    const TaxPeriodMaskChange m = rubdocs::SetTaxPeriodMask("", b.payerStatus, true);
    EditMask(QString::fromUtf8(m.mask)).applyTo(*me107_);
    showMasked(m.mask, me107_, trimmed(b.period) == "0" ? std::string() : b.period);
    dbe108_->setText(toQString(trimmed(b.docNumber)));
    showMasked(kDateMask, me109_, trimmed(b.docDate) == "0" ? std::string() : b.docDate);
    dbe110_->setText(toQString(trimmed(b.paymentType)));
    setTaxPanel(!trimmed(b.payerStatus).empty());
    edNazn_->setPlainText(toQString(o.purpose));
    vat_.reset(config_.ndsRate);
    ndsEdit_->setText(toQString(trimmed(o.vatLine)));
    kodDok_->setText(toQString(o.docKind.empty() ? std::string("01") : o.docKind));

    std::string refusal;
    // A refused document shows its refusal text in the status line; if the refusal table cannot be
    // read, a generic line with the raw code is used instead.
    if (isStatus(o.state, DocStatus::Refused)) {
        try {
            refusal = RefusalLine(o.refusalCode, dm_.DOtkaz);
        } catch (const Error&) {
            refusal = " Отказ (" + o.refusalCode + "): Неизвестный тип отказа";
        }
    }
    const EditorStatusLine line = EditorStatusLineOf(o.state, refusal);
    bottom_->setText(toQString(line.text));
    bottom_->setStyleSheet(line.red ? QStringLiteral("color: red")
                                    : QStringLiteral("color: palette(highlight)"));
    // Clears every red mark left from a previous document before marking the fields that failed
    // checks on a bad one.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->property("lvRed").toBool()) paintRed(w, false);
    }
    if (isStatus(o.state, DocStatus::Bad)) {
        for (const CheckedField& f : FailedFields(o.checkBits)) {
            if (QWidget* w = control(f.control)) paintRed(w, true);
        }
    }
}

PaymentOrder TFrmPlt::collect() const {
    // Copying base_ keeps the payer name, bank and other values that have no editable control;
    // only the fields below are taken from the form.
    PaymentOrder o = base_;
    const std::string number = trimmed(toStd(maskValue(kNumberMask, edNumber_)));
    // The number is read through the same mask it was shown with, then trimmed before conversion.
    o.number = digitsValue(number);
    o.date = Date::parseDots(toStd(maskValue(kDateMask, meData_))).value_or(Date());
    o.paymentKind = PaymentKindCode(cbVidPl_->currentIndex() + 1);
    o.amount = Money::parse(trimmed(toStd(summa_->text())));
    // An empty amount field stores no amount at all rather than whatever Money::parse returns for
    // an empty string.
    if (trimmed(toStd(summa_->text())).empty()) o.amount.reset();
    // The KPP is taken only while the box is ticked; an unticked box stores an empty KPP even if
    // the field still holds text.
    o.payer.kpp = kppBox_->isChecked() ? trimmed(toStd(kppEdit_->text())) : std::string();
    o.payee.bic = trimmed(toStd(bicPol_->text()));
    o.payee.account = trimmed(toStd(schetPol_->text()));
    o.payee.inn = trimmed(toStd(innPol_->text()));
    o.payee.kpp = trimmed(toStd(kppPol_->text()));
    o.payee.name = trimmedRight(plainText(edPol_));
    o.payee.corrAccount = toStd(ksrPol_->text());
    o.payee.bankName = toStd(bnkPol_->text());
    o.payee.city = toStd(gorodPol_->text());
    o.payee.region = toStd(regionPol_->text());
    o.term = config_.settings.showSrokPlt
                 ? Date::parseDots(toStd(maskValue(kDateMask, meSrok_))).value_or(Date())
                 : base_.term;
    // Index 0 to 4 is stored back as priority "1" to "5".
    o.priority = std::to_string(ochered_->currentIndex() + 1);
    o.purpose = plainText(edNazn_);
    o.vatLine = trimmed(toStd(ndsEdit_->text()));
    BudgetFields& b = o.budget;
    b.payerStatus = trimmed(toStd(dbe101_->text()));
    b.classification = trimmed(toStd(dbe104_->text()));
    b.okato = trimmed(toStd(dbe105_->text()));
    b.basis = trimmed(toStd(dbe106_->text()));
    // The period is read through the mask for the current status, as fill() applied it; a blank
    // result is stored empty.
    const TaxPeriodMaskChange m = rubdocs::SetTaxPeriodMask("", b.payerStatus, true);
    b.period = toStd(EditMask(QString::fromUtf8(m.mask)).valueOf(*me107_));
    if (trimmed(b.period).empty()) b.period.clear();
    b.docNumber = trimmed(toStd(dbe108_->text()));
    b.docDate = toStd(maskValue(kDateMask, me109_));
    b.paymentType = trimmed(toStd(dbe110_->text()));
    return o;
}

// ---------------------------------------------------------------- run and save

TFrmPlt::Result TFrmPlt::run(bool newRow) {
    // Returns Cancelled unless btSaveClick sets Saved; any error while opening or loading returns
    // SaveFailed after showing it.
    data::Dataset& dok = dm_.DDok;
    result_ = Result::Cancelled;
    try {
        if (!dok.isOpen()) dok.open();
        // A new order takes the payer details and a proposed number from the first DSprMain row,
        // the date from settings, payment kind code 3, priority 5 and kind "01". The row is
        // appended before fill() so the dataset is already editing.
        if (newRow) {
            PaymentOrder o;
            {
                data::OpenForScope open(dm_.DSprMain);
                dm_.DSprMain.first();
                o.payer = ClientRequisites(dm_.DSprMain);
                o.number = ProposeDocumentNumber(dm_.DSprMain);
            }
            o.date = config_.settings.workDate;
            o.paymentKind = PaymentKindCode(3);
            // Built from a character: a one-character literal trips GCC 12's -Wrestrict at -O3.
            o.priority = std::string(1, '5');
            o.docKind = "01";
            dok.append();
            setWindowTitle(toQString(EditorCaption(EditorMode::New)));
            fill(o);
        } else {
            // An empty dataset has no row to edit, so the dialog is not shown.
            if (dok.isEmpty()) return result_;
            PaymentOrder o = readPaymentOrder(dok);
            // View-only when the configuration forbids editing or the order's state allows only
            // viewing; only an editable order puts DDok into edit mode.
            const bool viewOnly = !config_.editable || OpensOnlyForViewing(config_.typeKey, o);
            mainPanel_->setEnabled(!viewOnly);
            save_->setVisible(!viewOnly);
            if (!viewOnly) dok.edit();
            setWindowTitle(
                toQString(EditorCaption(viewOnly ? EditorMode::View : EditorMode::Edit)));
            fill(o);
        }
    } catch (const Error& e) {
        prompt_.error("Ошибка", e.what());
        if (dok.isEditing()) dok.cancel();
        return Result::SaveFailed;
    }
    // Posting with zero delay runs whenShown once exec() has started its event loop, so the
    // callback sees a shown dialog.
    if (whenShown) QTimer::singleShot(0, this, [this] { whenShown(*this); });
    exec();
    // Any exit other than a save, including an error path in btSaveClick, leaves the dataset as it
    // was before the dialog opened.
    if (result_ != Result::Saved && dok.isEditing()) dok.cancel();
    return result_;
}

// Shows a row of any dataset read-only: it never edits or cancels, and the panel is disabled
// before fill().
TFrmPlt::Result TFrmPlt::view(const data::Dataset& row) {
    result_ = Result::Cancelled;
    try {
        if (!row.isOpen() || row.isEmpty()) return result_;
        mainPanel_->setEnabled(false);
        save_->setVisible(false);
        setWindowTitle(toQString(EditorCaption(EditorMode::View)));
        fill(readPaymentOrder(row));
    } catch (const Error& e) {
        prompt_.error("Ошибка", e.what());
        return result_;
    }
    if (whenShown) QTimer::singleShot(0, this, [this] { whenShown(*this); });
    exec();
    return result_;
}

void TFrmPlt::btSaveClick() {
    // Nothing is saved while the code page guard reports text that does not fit; the guard reports
    // this itself.
    if (!codePage_->allFit()) return;
    const EditorSaveOutcome out =
        SavePaymentOrder(EditorTables::of(dm_), config_.settings, collect(), prompt_);
    switch (out.result) {
        case EditorSaveResult::Saved:
            result_ = Result::Saved;
            if (mainPanel_->isEnabled()) edNumber_->setFocus();
            done(QDialog::Accepted);
            return;
        case EditorSaveResult::Cancelled:
            result_ = Result::Cancelled;
            done(QDialog::Rejected);
            return;
        case EditorSaveResult::WriteFailed:
            // Said already; the editor stays open with what was typed, to be saved again.
            return;
        // A refused save keeps the dialog open and moves focus to the field named in the outcome.
        case EditorSaveResult::Refused:
            break;
    }
    // Tax fields live in the budget panel, which may be hidden; it is shown first because a hidden
    // widget cannot take focus.
    if (QWidget* w = control(out.focus.c_str())) {
        if (w == dbe104_ || w == dbe105_ || w == me107_ || w == me109_ || w == dbe106_ ||
            w == dbe110_)
            setTaxPanel(true);
        if (out.paintRed) paintRed(w, true);
        w->setFocus();
    }
}

void TFrmPlt::reject() {
    // The flag lets amountExit skip its check while focus leaves the amount field during Escape.
    escapePressed_ = true;
    if (dm_.DDok.isEditing()) dm_.DDok.cancel();
    QDialog::reject();
}

void TFrmPlt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    lv::ui::centreOnScreen(this);
    // Each showing starts with Escape unset and the payee treated as taken from the directory,
    // until accountExit finds otherwise.
    escapePressed_ = false;
    payee_.fromDirectory = true;
    if (mainPanel_->isEnabled()) edNumber_->setFocus();
}

// ---------------------------------------------------------------- field handlers

void TFrmPlt::paintRed(QWidget* w, bool red) {
    editor::paintRed(w, red);
}

void TFrmPlt::setTaxPanel(bool visible) {
    nalogPanel_->setVisible(visible);
}

bool TFrmPlt::numberExit() {
    return editor::numberFieldExit(this, prompt_, edNumber_, kNumberMask, kMaxDocNumber);
}

bool TFrmPlt::dateExit(QLineEdit* edit) {
    return Date::parseDots(toStd(maskValue(kDateMask, edit))).has_value();
}

bool TFrmPlt::amountExit() {
    // In view mode, or once Escape was pressed, any amount may be left. Otherwise the helper
    // validates it and the VAT line follows the new amount.
    if (escapePressed_ || !dm_.DDok.isEditing()) return true;
    if (!editor::amountFieldExit(prompt_, summa_, amountWords_, bicPol_)) return false;
    updateVat();
    return true;
}

void TFrmPlt::bicEnter() {
    // Remembers the BIC as the field is entered, for bicLeft to compare with on leaving.
    payee_.bicEntered(toStd(bicPol_->text()));
}

void TFrmPlt::showBank(const BankPick& bank) {
    editor::showBank({bicPol_, ksrPol_, gorodPol_, regionPol_, bnkPol_}, bank);
}

// An empty BIC, one missing from DBank or a read error only beeps; a known BIC fills the payee
// bank fields.
void TFrmPlt::bicExit() {
    const std::string bic = trimmed(toStd(bicPol_->text()));
    bool known = false;
    try {
        data::OpenForScope open(dm_.DBank);
        known = !bic.empty() && FindCodeFromFirst(dm_.DBank, "MFOPL", bic);
        if (known) showBank(readBank(dm_.DBank));
    } catch (const Error&) {
        known = false;
    }
    if (!known) {
        prompt_.beep();
        return;
    }
    paintRed(bicPol_, false);
    // When the tracker reports a new bank, the payee INN, name and account are cleared because
    // they belonged to the old bank.
    if (payee_.bicLeft(bic)) {
        innPol_->clear();
        edPol_->clear();
        schetPol_->clear();
    }
}

void TFrmPlt::accountExit() {
    paintRed(schetPol_, false);
    // The typed account is expanded and written back; anything other than 20 characters afterwards
    // beeps and stops here.
    const std::string account = ExpandPayeeAccount(toStd(schetPol_->text()));
    schetPol_->setText(toQString(account));
    if (charCount(account) != 20) {
        prompt_.beep();
        return;
    }
    const std::string bic = trimmed(toStd(bicPol_->text()));
    try {
        data::OpenForScope open(dm_.dSprKlid);
        // Looks the partner up by account, BIC, name and INN; a match overwrites the name and INN
        // and, when the partner's BIC is in DBank, the bank fields.
        payee_.fromDirectory = FindPartner(
            dm_.dSprKlid,
            {account, bic, trimmedRight(plainText(edPol_)), trimmed(toStd(innPol_->text()))}, true);
        if (payee_.fromDirectory) {
            edPol_->setPlainText(toQString(trimmedRight(dm_.dSprKlid.text("NAMEPL"))));
            innPol_->setText(toQString(trimmed(dm_.dSprKlid.text("INNPL"))));
            const std::string partnerBic = trimmed(dm_.dSprKlid.text("MFOPL"));
            data::OpenForScope bank(dm_.DBank);
            if (!partnerBic.empty() && FindCodeFromFirst(dm_.DBank, "MFOPL", partnerBic))
                showBank(readBank(dm_.DBank));
            // Deferred so the focus move happens after the current editingFinished handling; it
            // goes to the term field when shown, otherwise to the priority.
            QTimer::singleShot(0, this, [this] {
                (meSrok_->isVisible() ? static_cast<QWidget*>(meSrok_) : ochered_)->setFocus();
            });
        }
    } catch (const Error&) {
        // The directory cannot be read: the account stays as typed, the payee one typed by hand.
        payee_.fromDirectory = false;
    }
    const std::string payeeBic = trimmed(toStd(bicPol_->text()));
    // The control key is checked only with a 9-character BIC and a non-zero account; a mismatch
    // marks the account red and beeps.
    if (charCount(payeeBic) == 9 && account != kZeroAccount) {
        const bool ok = AccountKeyMatches(payeeBic, account);
        paintRed(schetPol_, !ok);
        if (!ok) prompt_.beep();
    }
}

void TFrmPlt::updateVat() {
    // A non-empty payer status marks a tax payment; with an empty amount VatLine gets no amount
    // rather than a parsed empty string.
    const VatSettings s{!trimmed(toStd(dbe101_->text())).empty(), config_.ndsForTaxPayments,
                        ndsBox_->isChecked(), ndsRate_->value()};
    const std::string amount = trimmed(toStd(summa_->text()));
    ndsEdit_->setText(toQString(VatLine(s, amount.empty() ? std::nullopt : Money::parse(amount))));
}

void TFrmPlt::SetTaxPeriodMask(const std::string& oldStatus, const std::string& newStatus) {
    const TaxPeriodMaskChange m =
        rubdocs::SetTaxPeriodMask(oldStatus, newStatus, config_.ndsForTaxPayments);
    // The shown text is saved first because applying a new mask can change it; it is put back
    // unless the mask change asks to clear the period.
    const QString keep = me107_->displayText();
    EditMask(QString::fromUtf8(m.mask)).applyTo(*me107_);
    if (m.clearPeriod) {
        me107_->clear();
    } else {
        me107_->setText(keep);
    }
    if (m.clearVat) ndsEdit_->clear();
    // When the change calls for it, every budget field from 104 to 110 is emptied, including the
    // period just restored.
    if (m.clearBudget) {
        for (QLineEdit* e : {dbe104_, dbe105_, dbe106_, me107_, dbe108_, me109_, dbe110_})
            e->clear();
    }
}

// ---------------------------------------------------------------- pickers

void TFrmPlt::pickStatus() {
    const CodeDirectoryKind& kind = codeDirectory(CodeDirectoryId::PayerStatuses);
    const std::string old = trimmed(toStd(dbe101_->text()));
    auto pick = pickCode(this, kind, dm_.*kind.dataset, prompt_, findForm_, old);
    if (!pick) return;
    dbe101_->setText(toQString(pick->code));
    // The period mask is changed only when the status really changes, so picking the same code
    // keeps the period as typed.
    if (pick->code != old) SetTaxPeriodMask(old, pick->code);
    const bool tax = !pick->code.empty();
    setTaxPanel(tax);
    // Ticking the box for a tax payment fires its toggled handler, which loads the KPP from
    // DSprMain.
    if (tax) kppBox_->setChecked(true);
    kppBox_->setFocus();
}

void TFrmPlt::pickPartnerForPayee() {
    auto partner = pickPartner(this, dm_.dSprKlid, dm_.DBank, prompt_, findForm_,
                               trimmed(toStd(schetPol_->text())));
    if (!partner) return;
    payee_.fromDirectory = true;
    edPol_->setPlainText(toQString(partner->name));
    innPol_->setText(toQString(partner->inn));
    kppPol_->setText(toQString(partner->kpp));
    schetPol_->setText(toQString(partner->account));
    // OKATO is copied into field 105 only for a tax payment and only when the partner has one.
    if (!trimmed(toStd(dbe101_->text())).empty() && !partner->okato.empty())
        dbe105_->setText(toQString(partner->okato));
    try {
        data::OpenForScope open(dm_.DBank);
        if (!partner->bic.empty() && FindCodeFromFirst(dm_.DBank, "MFOPL", partner->bic)) {
            showBank(readBank(dm_.DBank));
            // Recording the partner's BIC as entered keeps a later BIC leave from seeing a change
            // of bank and clearing the payee just picked.
            payee_.bicEntered(partner->bic);
            return;
        }
    } catch (const Error&) {
    }
    // Reached when the partner has no BIC, the BIC is not in DBank, or DBank cannot be read; the
    // payee name, INN, KPP and account stay filled.
    prompt_.error("Ошибка", "Не найдены реквизиты банка! Проверьте справочник партнеров.");
}

void TFrmPlt::pickBankForPayee() {
    // Only a confirmed pick changes the bank fields; cancelling the picker leaves them as they
    // were.
    if (auto bank = pickBank(this, dm_.DBank, prompt_, findForm_, trimmed(toStd(bicPol_->text()))))
        showBank(*bank);
}

}  // namespace lv::rubdocs
