/*
 * Edits a payment document with a payer side and a payee side, each holding BIC, account, INN,
 * name and bank details, plus amount, term, priority, budget (tax) fields, purpose and a VAT line.
 * The constructor runs build, which creates the widgets, then wireKeys, which wires the keyboard
 * order and exit checks onto those widgets. fill pushes a SelfDocTyped into the controls and typed
 * reads them back; serve gives a list its hooks so the list drives fillForNew, fillFromRow and
 * exec. Leaving an account or BIC field looks the party up in the partner dataset (dSprKlid) and
 * the bank dataset (DBank). Each side keeps lookupDone and a directory state between these
 * handlers, and btSaveClick passes the directory flags to SaveSelfDoc.
 */
#include "rubdocs/selfdocs/forms/self_doc_form.h"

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
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

#include "core/documents/document_amount.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/ui/code_page_guard.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/edit_mask.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_position.h"
#include "rubdocs/directories/code_directories.h"
#include "rubdocs/directories/directory_lookup.h"
#include "rubdocs/directories/doc_text.h"
#include "rubdocs/directories/forms/code_directory_form.h"
#include "rubdocs/directories/forms/input_keys.h"
#include "rubdocs/directories/forms/partner_directory_form.h"
#include "rubdocs/directories/partner_directory.h"
#include "rubdocs/orders/forms/amount_words_box.h"
#include "rubdocs/orders/payment_order_editor.h"

namespace lv::rubdocs {

using editor::kDateMask;
using editor::kPairGap;
using editor::lineEdit;
using editor::maskValue;
using editor::pickerButton;
using editor::plainText;
using editor::rowLayout;
using editor::showMasked;
using editor::withButton;
using lv::ui::EditMask;
using lv::ui::toQString;
using lv::ui::toStd;

namespace {

constexpr int kSelfDocPriorities = 6;

// Multi-line edit for names and purpose. Tab moves the focus instead of inserting a tab character,
// so the keyboard chain passes through it; the fixed height keeps the group boxes from resizing.
QPlainTextEdit* selfDocMemo(const char* name, int height) {
    auto* e = new QPlainTextEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setTabChangesFocus(true);
    e->setFixedHeight(height);
    return e;
}

// Text with spaces stripped at both ends, used for code-like fields such as BIC, account, INN, KPP
// and budget codes.
std::string selfDocText(const QLineEdit* e) {
    return trimmed(toStd(e->text()));
}

}  // namespace

TFrmSPlt::TFrmSPlt(core::TDM& dm, Prompt& prompt, TFindForm* findForm, SelfDocEditorConfig config,
                   QWidget* parent)
    : PaymentEditorDialog(dm, prompt, findForm, "FrmSPlt", parent), config_(config) {
    // The payer flags must be set before build, because buildSide takes captions, object names and
    // the KPP layout from them.
    payer_.payer = true;
    payee_.payer = false;
    // build must come first: wireKeys puts the created widgets into the chain and attaches checks
    // to them.
    build();
    wireKeys();
    // Created for code page 866; btSaveClick asks it allFit before saving and stops when the
    // answer is false.
    codePage_ = new ui::CodePageGuard(this, CodePage::Cp866, prompt_);
}

// The handlers of focus changes read the controls: they go before the controls do.
TFrmSPlt::~TFrmSPlt() {
    for (Side* s : {&payer_, &payee_}) {
        s->bic->disconnect(this);
        s->account->disconnect(this);
    }
}

// ---------------------------------------------------------------- building

QGroupBox* TFrmSPlt::buildSide(Side& s) {
    // nm appends "Pl" or "Pol" to a stem, so "dbeBik" becomes "dbeBikPl" for the payer and
    // "dbeBikPol" for the payee. control() finds widgets by these object names.
    const bool pl = s.payer;
    const auto nm = [pl](const char* stem) { return std::string(stem) + (pl ? "Pl" : "Pol"); };
    s.box = new QGroupBox(pl ? QStringLiteral("Плательщик") : QStringLiteral("Получатель"));
    s.box->setObjectName(QString::fromLatin1(pl ? "PlatBox" : "PolBox"));
    s.bic = lineEdit(nm("dbeBik").c_str());
    s.bic->setMaxLength(9);
    s.account = lineEdit(nm("dbeSchet").c_str());
    // The account field allows 24 characters, but accountExit accepts only a 20-character result
    // after ExpandSelfDocAccount.
    s.account->setMaxLength(24);
    s.inn = lineEdit(nm("dbeInn").c_str());
    s.inn->setMaxLength(12);
    s.name = selfDocMemo(pl ? "edPlat" : "edPol", 40);
    editor::limitPlainText(s.name, editor::kNameChars);
    s.change = new QCheckBox(QStringLiteral("Изменить"));
    s.change->setObjectName(QString::fromLatin1(pl ? "PlatCBox" : "PolCBox"));
    s.change->setToolTip(QStringLiteral("Вкл/выкл режим редактирования реквизитов банка"));
    s.bankName = lineEdit(nm("edBnk").c_str());
    s.bankName->setMaxLength(70);
    s.city = lineEdit(nm("dbeGorod").c_str());
    s.city->setMaxLength(35);
    s.region = lineEdit(nm("dbeRegion").c_str());
    s.region->setMaxLength(35);
    s.corrAccount = lineEdit(nm("dbeKsr").c_str());
    s.corrAccount->setMaxLength(20);
    s.bicButton = pickerButton(this);
    s.bicButton->setObjectName(QString::fromStdString(nm("dbeBik") + "Btn"));
    s.accountButton = pickerButton(this);
    s.accountButton->setObjectName(QString::fromStdString(nm("dbeSchet") + "Btn"));

    auto* g = new QGridLayout(s.box);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);
    auto* ids = rowLayout();
    ids->addWidget(new QLabel(QStringLiteral("БИК")));
    ids->addWidget(withButton(s.bic, s.bicButton));
    ids->addSpacing(kPairGap);
    ids->addWidget(new QLabel(QStringLiteral("Сч. №")));
    ids->addWidget(withButton(s.account, s.accountButton), 2);
    ids->addSpacing(kPairGap);
    ids->addWidget(new QLabel(QStringLiteral("ИНН")));
    ids->addWidget(s.inn, 1);
    // The payer's KPP uses the shared kppBox_ and kppEdit_ created in build before this call; only
    // the payee gets its own s.kpp, so payer_.kpp stays null.
    if (pl) {
        ids->addSpacing(kPairGap);
        ids->addWidget(kppBox_);
        ids->addWidget(kppEdit_, 1);
    } else {
        s.kpp = lineEdit("dbeKppPol");
        s.kpp->setMaxLength(9);
        ids->addSpacing(kPairGap);
        ids->addWidget(new QLabel(QStringLiteral("КПП")));
        ids->addWidget(s.kpp, 1);
    }
    g->addLayout(ids, 0, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Наименование")), 1, 0);
    g->addWidget(s.name, 1, 1);
    auto* bankRow = rowLayout();
    bankRow->addWidget(new QLabel(QStringLiteral("Банк")));
    bankRow->addWidget(s.bankName, 1);
    bankRow->addSpacing(kPairGap);
    bankRow->addWidget(s.change);
    g->addLayout(bankRow, 2, 0, 1, 2);
    auto* place = rowLayout();
    place->addWidget(new QLabel(QStringLiteral("Город")));
    place->addWidget(s.city, 1);
    place->addSpacing(kPairGap);
    place->addWidget(new QLabel(QStringLiteral("Регион")));
    place->addWidget(s.region, 1);
    place->addSpacing(kPairGap);
    place->addWidget(new QLabel(QStringLiteral("Корр. сч.")));
    place->addWidget(s.corrAccount, 1);
    g->addLayout(place, 3, 0, 1, 2);
    g->setColumnStretch(1, 1);
    // Bank fields start read-only and disabled until the side's Change box is ticked.
    setChangeBox(s, false);

    // The lambdas capture s by reference; s is a member of the dialog, so it lives as long as the
    // connections.
    connect(s.bicButton, &QToolButton::clicked, this, [this, &s] { pickBankFor(s); });
    connect(s.accountButton, &QToolButton::clicked, this, [this, &s] { pickPartnerFor(s); });
    connect(s.change, &QCheckBox::toggled, this, [this, &s](bool on) { setChangeBox(s, on); });
    return s.box;
}

void TFrmSPlt::build() {
    auto* mainPanel = new QWidget;
    mainPanel->setObjectName(QStringLiteral("MainPanel"));
    auto* layout = new QVBoxLayout(mainPanel);
    layout->setSpacing(4);

    const editor::HeadRow head = editor::buildHeadRow(this, kSelfDocNumberMask, 70);
    edNumber_ = head.number;
    edNumber_->setToolTip(QStringLiteral("Поле ввода номера платежного документа"));
    meData_ = head.date;
    cbVidPl_ = head.kind;
    dbe101_ = head.dbe101;
    b101_ = head.b101;
    layout->addLayout(head.layout);

    summa_ = lineEdit("dbeSumma");
    summa_->setMaxLength(16);
    summa_->setToolTip(QStringLiteral("Поле ввода суммы"));
    summa_->setMaximumWidth(160);
    auto* sumRow = rowLayout();
    sumRow->addWidget(new QLabel(QStringLiteral("Сумма")));
    sumRow->addWidget(summa_);
    sumRow->addStretch();
    layout->addLayout(sumRow);

    // These must exist before buildSide(payer_) puts them in the payer's row. The edit stays
    // hidden until the box is ticked.
    kppBox_ = new QCheckBox(QStringLiteral("КПП"));
    kppBox_->setObjectName(QStringLiteral("KPPCBox"));
    kppEdit_ = lineEdit("KPPDBEdit");
    kppEdit_->setMaxLength(9);
    kppEdit_->setVisible(false);
    layout->addWidget(buildSide(payer_));
    layout->addWidget(buildSide(payee_));

    meSrok_ = lineEdit("meSrok");
    EditMask(QString::fromLatin1(kDateMask)).applyTo(*meSrok_);
    meSrok_->setMaximumWidth(100);
    srokLabel_ = new QLabel(QStringLiteral("Срок плат."));
    ochered_ = new QComboBox;
    ochered_->setObjectName(QStringLiteral("Ochered"));
    // Items "1".."6": index i - 1 stands for priority i.
    for (int i = 1; i <= kSelfDocPriorities; ++i) ochered_->addItem(QString::number(i));
    auto* termRow = rowLayout();
    termRow->addWidget(srokLabel_);
    termRow->addWidget(meSrok_);
    termRow->addSpacing(16);
    termRow->addWidget(new QLabel(QStringLiteral("Очер. плат.")));
    termRow->addWidget(ochered_);
    termRow->addStretch();
    layout->addLayout(termRow);
    // When the term is hidden, typed still reads meSrok_ but records termShown, so the save can
    // tell.
    meSrok_->setVisible(config_.showSrokPlt);
    srokLabel_->setVisible(config_.showSrokPlt);

    budget_ = editor::buildBudgetPanel(this);
    layout->addWidget(budget_.panel);

    edNazn_ = selfDocMemo("edNazn", 60);
    editor::limitPlainText(edNazn_, editor::kPurposeChars);
    auto* notes = new QToolButton;
    notes->setObjectName(QStringLiteral("btnNotes"));
    notes->setText(QStringLiteral("···"));
    notes->setFocusPolicy(Qt::NoFocus);
    auto* keep = new QToolButton;
    keep->setObjectName(QStringLiteral("SaveNaznBtn"));
    keep->setText(QStringLiteral("+"));
    keep->setFocusPolicy(Qt::NoFocus);
    auto* naznButtons = new QVBoxLayout;
    naznButtons->addWidget(notes);
    naznButtons->addWidget(keep);
    naznButtons->addStretch();
    auto* nazn = rowLayout();
    nazn->addWidget(new QLabel(QStringLiteral("Назначение\nплатежа")));
    nazn->addWidget(edNazn_, 1);
    nazn->addLayout(naznButtons);
    layout->addLayout(nazn);

    vat_ = editor::buildVatRow(config_.ndsRate, [this] { updateVat(); });
    layout->addLayout(vat_.layout);

    const editor::SaveCancel saveCancel = editor::buildSaveCancel();
    save_ = saveCancel.save;
    cancel_ = saveCancel.cancel;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(mainPanel);
    outer->addLayout(buttons);
    setMinimumWidth(860);
    amountWords_ = new TAmountWordsBox(this);

    // Each budget picker also gets the widget that follows its field: 104 passes 105, 106 passes
    // 107, and 110 passes the purpose.
    connect(b101_, &QToolButton::clicked, this, &TFrmSPlt::pickStatus);
    connect(budget_.b104, &QToolButton::clicked, this, [this] {
        pickBudgetCode(budget_.dbe104, static_cast<int>(CodeDirectoryId::BudgetCodes),
                       budget_.dbe105);
    });
    connect(budget_.b106, &QToolButton::clicked, this, [this] {
        pickBudgetCode(budget_.dbe106, static_cast<int>(CodeDirectoryId::PaymentBases),
                       budget_.me107);
    });
    connect(budget_.b110, &QToolButton::clicked, this, [this] {
        pickBudgetCode(budget_.dbe110, static_cast<int>(CodeDirectoryId::PaymentTypes), edNazn_);
    });
    // Clearing the payer status (101) empties every budget field. fill blocks this edit's signals,
    // so loading a document runs no handler here.
    connect(dbe101_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!t.trimmed().isEmpty()) return;
        for (QLineEdit* e : budget_.fields()) e->clear();
    });
    connect(notes, &QToolButton::clicked, this, &TFrmSPlt::pickPurpose);
    connect(keep, &QToolButton::clicked, this, &TFrmSPlt::savePurpose);
    connect(save_, &QPushButton::clicked, this, &TFrmSPlt::btSaveClick);
    // Closes through done, not reject, so escapePressed_ stays unset; a pending row edit is
    // cancelled first.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        cancelRowEdit();
        done(QDialog::Rejected);
    });
    // Ticking the box shows the KPP edit. If the expanded payer account is non-empty and no KPP is
    // typed, the partner found by account supplies KPPPL; a typed KPP is never overwritten.
    connect(kppBox_, &QCheckBox::toggled, this, [this](bool on) {
        kppEdit_->setVisible(on);
        if (!on) return;
        const std::string account = ExpandSelfDocAccount(toStd(payer_.account->text()));
        if (account.empty() || !selfDocText(kppEdit_).empty()) return;
        try {
            data::OpenForScope open(dm_.dSprKlid);
            if (FindCodeFromFirst(dm_.dSprKlid, "NSCHPL", account))
                kppEdit_->setText(toQString(trimmed(dm_.dSprKlid.text("KPPPL"))));
        } catch (const Error&) {
            // The directory cannot be read: the KPP is typed.
        }
    });
    // textEdited fires only on typing, not on setText, so fill and the clear on entering do not
    // recompute VAT here.
    connect(summa_, &QLineEdit::textEdited, this, [this] { updateVat(); });
    connect(edNazn_, &QPlainTextEdit::textChanged, this, [this] { updatePurposeHint(); });

    // The predicate returns true, so the picker keys are always active.
    pickerKeys_ = new editor::PickerKeys(this, [] { return true; });
    pickerKeys_->add({
        {QKeySequence(Qt::Key_F2), b101_, dbe101_,
         "Статус плательщика (101): выбор из справочника"},
        {QKeySequence(Qt::Key_F6), budget_.b104, budget_.dbe104, "КБК (104): выбор из справочника"},
        {QKeySequence(Qt::Key_F7), budget_.b106, budget_.dbe106,
         "Основание платежа (106): выбор из справочника"},
        {QKeySequence(Qt::Key_F8), budget_.b110, budget_.dbe110,
         "Тип платежа (110): выбор из справочника"},
        {QKeySequence(Qt::Key_F9), notes, nullptr,
         "Назначение платежа: выбор из справочника назначений"},
        {QKeySequence(Qt::SHIFT | Qt::Key_F9), keep, nullptr,
         "Запомнить назначение платежа в справочнике"},
    });
    // F3 and F5 serve the side whose fields have the focus.
    pickerKeys_->addAction(QKeySequence(Qt::Key_F3), [this] { pickBankFor(focusedSide()); });
    // focusedSide picks the payee only when the focus is inside the payee box.
    pickerKeys_->addAction(QKeySequence(Qt::Key_F5), [this] { pickPartnerFor(focusedSide()); });
    for (Side* s : {&payer_, &payee_}) {
        const QString who = s->payer ? QStringLiteral("плательщика") : QStringLiteral("получателя");
        s->bicButton->setToolTip(
            QStringLiteral("БИК банка %1: выбор из справочника банков (F3)").arg(who));
        s->accountButton->setToolTip(
            QStringLiteral("Счет %1: выбор из справочника деловых партнеров (F5)").arg(who));
        // The fields repeat their buttons' tooltips, which name the F3/F5 keys.
        s->bic->setToolTip(s->bicButton->toolTip());
        s->account->setToolTip(s->accountButton->toolTip());
    }
    // The purpose hint stays up for 10 seconds.
    edNazn_->setToolTipDuration(10000);
    updatePurposeHint();
}

void TFrmSPlt::wireKeys() {
    keys_ = new InputKeys(prompt_, this);
    // The chain's order is the keyboard order: head row, payer KPP, amount, then each side, term
    // and priority, budget fields, purpose, VAT and buttons.
    std::vector<QWidget*> chain{edNumber_, meData_, cbVidPl_, dbe101_, kppBox_, kppEdit_, summa_};
    for (Side* s : {&payer_, &payee_}) {
        for (QWidget* w : std::initializer_list<QWidget*>{s->bic, s->account, s->inn})
            chain.push_back(w);
        // Only the payee has its own KPP edit; the payer's is kppEdit_ early in the chain.
        if (s->kpp != nullptr) chain.push_back(s->kpp);
        chain.push_back(s->name);
        chain.push_back(s->change);
        for (QLineEdit* e : s->bankFields()) chain.push_back(e);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{meSrok_, ochered_}) chain.push_back(w);
    for (QLineEdit* e : budget_.fields()) chain.push_back(e);
    for (QWidget* w :
         std::initializer_list<QWidget*>{edNazn_, vat_.box, vat_.rate, vat_.line, save_, cancel_})
        chain.push_back(w);
    keys_->setChain(std::move(chain));
    keys_->setEscapeWidget(cancel_);
    keys_->setArrow(cancel_, Qt::Key_Down, edNumber_);
    // With the term hidden, the step after the payee's last field goes to the priority.
    const auto termOrQueue = [this]() -> QWidget* {
        return meSrok_->isVisibleTo(this) ? static_cast<QWidget*>(meSrok_) : ochered_;
    };
    // An account whose partner and bank were found has nothing more to type on its side.
    keys_->setNext(payer_.account, [this]() -> QWidget* {
        // lookupDone is true only when accountExit found both the partner and its bank.
        return payer_.lookupDone ? static_cast<QWidget*>(payee_.bic) : payer_.inn;
    });
    keys_->setNext(payee_.account, [this, termOrQueue]() -> QWidget* {
        return payee_.lookupDone ? termOrQueue() : payee_.inn;
    });
    keys_->setNext(payer_.corrAccount, [this] { return payee_.bic; });
    keys_->setNext(payee_.corrAccount, termOrQueue);
    // Leaving the priority goes to the KBK (104) when a payer status is set; otherwise the tax
    // panel is hidden and the purpose comes next.
    keys_->setNext(ochered_, [this]() -> QWidget* {
        if (!trimmed(toStd(dbe101_->text())).empty()) return budget_.dbe104;
        setTaxPanel(false);
        return edNazn_;
    });
    // When Save is hidden, the step after the VAT line goes to Cancel.
    keys_->setNext(vat_.line,
                   [this]() -> QWidget* { return save_->isVisible() ? save_ : cancel_; });
    // Each leave check returns whether the field's content is acceptable when the focus leaves it.
    keys_->setLeaveCheck(edNumber_, [this] { return numberExit(); });
    // The document date and the term must parse as dotted dates; field 109 below may also be
    // blank.
    for (QLineEdit* d : {meData_, meSrok_}) {
        keys_->setLeaveCheck(
            d, [d] { return Date::parseDots(toStd(maskValue(kDateMask, d))).has_value(); });
    }
    keys_->setLeaveCheck(budget_.me109, [this] {
        const std::string v = toStd(maskValue(kDateMask, budget_.me109));
        return isBlankDateText(v) || Date::parseDots(v).has_value();
    });
    keys_->setLeaveCheck(summa_, [this] { return amountExit(); });
    for (Side* s : {&payer_, &payee_}) {
        keys_->setLeaveCheck(s->account, [this, s] { return accountExit(*s); });
        keys_->setLeaveCheck(s->bic, [this, s] { return bicExit(*s); });
        // Accounts take digits, dots and spaces; a typed comma is turned into a dot.
        keys_->setCharFilter(
            s->account,
            [](QChar c) {
                return InputKeys::digit(c) || c == QLatin1Char('.') || c == QLatin1Char(' ');
            },
            [](QChar c) { return c == QLatin1Char(',') ? QLatin1Char('.') : c; });
        keys_->setCharFilter(s->inn, InputKeys::digit);
        keys_->setCharFilter(s->bic, InputKeys::digit);
    }
    keys_->setCharFilter(kppEdit_, InputKeys::digit);
    keys_->setCharFilter(payee_.kpp, InputKeys::digit);
    // Entering a BIC field records its current text through bicEntered, so bicExit's bicLeft has
    // the value to compare.
    QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (Side* s : {&payer_, &payee_}) {
            if (now == s->bic) s->directory.bicEntered(selfDocText(s->bic));
        }
        if (now == summa_) {
            // The words of an amount being typed anew would be out of date.
            amountWords_->hide();
            // AmountClearsOnEntering decides from the current text whether the field is emptied
            // when the focus enters it.
            if (core::AmountClearsOnEntering(toStd(summa_->text()))) summa_->clear();
        }
    });
}

// Looks up a child by object name; returns null when none matches, which btSaveClick allows.
QWidget* TFrmSPlt::control(const char* name) const {
    return findChild<QWidget*>(QString::fromLatin1(name));
}

// ---------------------------------------------------------------- filling and reading

void TFrmSPlt::fill(const SelfDocTyped& d) {
    // The result stays Cancelled until a save succeeds. Unticking each Change box makes its bank
    // fields read-only again through the toggled handler.
    result_ = Result::Cancelled;
    escapePressed_ = false;
    for (Side* s : {&payer_, &payee_}) {
        s->change->setChecked(false);
        s->lookupDone = false;
    }
    for (QWidget* w : findChildren<QWidget*>()) {
        // Red marks from a previous document are cleared.
        if (w->property("lvRed").toBool()) editor::paintRed(w, false);
    }
    edNumber_->setText(toQString(d.number));
    showMasked(kDateMask, meData_, d.date);
    // The stored kind is clamped to 1..4 and shifted to a 0-based index, so 0 shows as kind 1 and
    // 7 as kind 4.
    cbVidPl_->setCurrentIndex(std::clamp(d.paymentKind, 1, 4) - 1);
    summa_->setText(toQString(d.amount));
    const std::pair<Side*, const Party*> sides[] = {{&payer_, &d.payer}, {&payee_, &d.payee}};
    for (const auto& [s, p] : sides) {
        s->bic->setText(toQString(p->bic));
        // Gives the side's directory state the BIC loaded with the document.
        s->directory.opened(p->bic);
        s->account->setText(toQString(p->account));
        s->inn->setText(toQString(p->inn));
        s->name->setPlainText(toQString(p->name));
        s->bankName->setText(toQString(p->bankName));
        // Moves the cursor to the start so a long bank name shows its beginning.
        s->bankName->setCursorPosition(0);
        s->city->setText(toQString(p->city));
        s->region->setText(toQString(p->region));
        s->corrAccount->setText(toQString(p->corrAccount));
    }
    payee_.kpp->setText(toQString(d.payee.kpp));
    // Signals are blocked so ticking the box from the loaded document does not start the KPP
    // lookup.
    kppBox_->blockSignals(true);
    kppBox_->setChecked(d.payerKppChecked);
    kppBox_->blockSignals(false);
    kppEdit_->setText(toQString(d.payer.kpp));
    kppEdit_->setVisible(d.payerKppChecked);
    showMasked(kDateMask, meSrok_, d.term);
    ochered_->setCurrentIndex(std::clamp(d.priority, 1, kSelfDocPriorities) - 1);
    const BudgetFields& b = d.budget;
    dbe101_->blockSignals(true);
    dbe101_->setText(toQString(b.payerStatus));
    dbe101_->blockSignals(false);
    budget_.dbe104->setText(toQString(b.classification));
    budget_.dbe105->setText(toQString(b.okato));
    budget_.dbe106->setText(toQString(b.basis));
    // A stored "0" period or document date is shown as an empty mask.
    showMasked(kTaxPeriodMask, budget_.me107, b.period == "0" ? std::string() : b.period);
    budget_.dbe108->setText(toQString(b.docNumber));
    showMasked(kDateMask, budget_.me109, b.docDate == "0" ? std::string() : b.docDate);
    budget_.dbe110->setText(toQString(b.paymentType));
    // The tax panel is shown only when the payer status is non-empty.
    setTaxPanel(!b.payerStatus.empty());
    edNazn_->setPlainText(toQString(d.purpose));
    // VAT controls return to the configured rate; then the saved VAT line is restored as text.
    vat_.reset(config_.ndsRate);
    vat_.line->setText(toQString(d.vatLine));
    updatePurposeHint();
}

void TFrmSPlt::fillForNew(Date workDate) {
    setWindowTitle(toQString(EditorCaption(EditorMode::New)));
    fill(SelfDocForNew(workDate));
}

void TFrmSPlt::fillFromRow() {
    setWindowTitle(toQString(EditorCaption(EditorMode::Edit)));
    fill(SelfDocFromRow(dm_.DSDok));
}

SelfDocTyped TFrmSPlt::typed() const {
    SelfDocTyped d;
    d.number = trimmed(toStd(maskValue(kSelfDocNumberMask, edNumber_)));
    d.date = toStd(maskValue(kDateMask, meData_));
    d.amount = selfDocText(summa_);
    d.paymentKind = cbVidPl_->currentIndex() + 1;
    d.term = toStd(maskValue(kDateMask, meSrok_));
    d.termShown = config_.showSrokPlt;
    d.priority = ochered_->currentIndex() + 1;
    const std::pair<const Side*, Party*> sides[] = {{&payer_, &d.payer}, {&payee_, &d.payee}};
    for (const auto& [s, p] : sides) {
        p->bic = selfDocText(s->bic);
        p->account = selfDocText(s->account);
        p->inn = selfDocText(s->inn);
        // Names and bank text are trimmed only on the right, while code fields are trimmed on both
        // sides.
        p->name = trimmedRight(plainText(s->name));
        p->bankName = trimmedRight(toStd(s->bankName->text()));
        p->city = trimmedRight(toStd(s->city->text()));
        p->region = trimmedRight(toStd(s->region->text()));
        p->corrAccount = selfDocText(s->corrAccount);
    }
    // The payer KPP is read even when its box is unticked; payerKppChecked records which case
    // applies.
    d.payer.kpp = selfDocText(kppEdit_);
    d.payerKppChecked = kppBox_->isChecked();
    d.payee.kpp = selfDocText(payee_.kpp);
    // The purpose is taken as typed, without trimming.
    d.purpose = plainText(edNazn_);
    d.vatLine = toStd(vat_.line->text());
    BudgetFields& b = d.budget;
    b.payerStatus = selfDocText(dbe101_);
    b.classification = selfDocText(budget_.dbe104);
    b.okato = selfDocText(budget_.dbe105);
    b.basis = selfDocText(budget_.dbe106);
    b.period = toStd(maskValue(kTaxPeriodMask, budget_.me107));
    b.docNumber = selfDocText(budget_.dbe108);
    b.docDate = toStd(maskValue(kDateMask, budget_.me109));
    b.paymentType = selfDocText(budget_.dbe110);
    return d;
}

// ---------------------------------------------------------------- the book and the save

void TFrmSPlt::serve(TfrmSPlateg& list, Date workDate) {
    // The lambdas capture this, so the dialog must outlive the list's use of these hooks.
    list.editor.fillForNew = [this, workDate](data::Dataset&) { fillForNew(workDate); };
    list.editor.fillFromRow = [this](data::Dataset&) { fillFromRow(); };
    list.editor.exec = [this] { return exec(); };
}

void TFrmSPlt::cancelRowEdit() {
    // Only a dataset that is open and in edit state is cancelled.
    if (dm_.DSDok.isOpen() && dm_.DSDok.isEditing()) dm_.DSDok.cancel();
}

void TFrmSPlt::btSaveClick() {
    if (!codePage_->allFit()) return;
    // The directory flags of both sides go with the typed values, so the save knows which data
    // came from a directory.
    const SelfDocSaveOutcome out =
        SaveSelfDoc(SelfDocTables::of(dm_), typed(),
                    {payer_.directory.fromDirectory, payee_.directory.fromDirectory}, prompt_);
    switch (out.result) {
        case SelfDocSaveResult::Saved:
            result_ = Result::Saved;
            // Both Change boxes are unticked, making the bank fields read-only again, before the
            // dialog closes.
            for (Side* s : {&payer_, &payee_}) s->change->setChecked(false);
            edNumber_->setFocus();
            done(QDialog::Accepted);
            return;
        case SelfDocSaveResult::WriteFailed:
            // Said already; the editor stays open with what was typed, to be saved again.
            return;
        case SelfDocSaveResult::Refused:
            break;
    }
    // On refusal the focus moves to the control named by out.focus; a name with no widget leaves
    // the focus where it was.
    if (QWidget* w = control(SelfDocControlName(out.focus))) w->setFocus();
}

void TFrmSPlt::reject() {
    // Marks the close so amountExit skips its checks while the dialog closes.
    escapePressed_ = true;
    cancelRowEdit();
    for (Side* s : {&payer_, &payee_}) s->change->setChecked(false);
    QDialog::reject();
}

void TFrmSPlt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // On each show the dialog is re-centred, the escape mark is cleared and both sides start as
    // coming from a directory.
    lv::ui::centreOnScreen(this);
    escapePressed_ = false;
    payer_.directory.fromDirectory = true;
    payee_.directory.fromDirectory = true;
    edNumber_->setFocus();
}

// ---------------------------------------------------------------- field handlers

void TFrmSPlt::setTaxPanel(bool visible) {
    budget_.panel->setVisible(visible);
}

// Bank fields are editable only while Change is ticked; ticking it also sets the side's
// fromDirectory flag.
void TFrmSPlt::setChangeBox(Side& s, bool on) {
    for (QLineEdit* e : s.bankFields()) {
        e->setReadOnly(!on);
        e->setEnabled(on);
    }
    if (on) s.directory.fromDirectory = true;
}

bool TFrmSPlt::numberExit() {
    return editor::numberFieldExit(this, prompt_, edNumber_, kSelfDocNumberMask, kSelfDocNumberMax);
}

bool TFrmSPlt::amountExit() {
    // The check is skipped after Escape or when DSDok is not being edited. On success the VAT line
    // is recomputed from the new amount.
    if (escapePressed_ || !dm_.DSDok.isOpen() || !dm_.DSDok.isEditing()) return true;
    if (!editor::amountFieldExit(prompt_, summa_, amountWords_, payer_.bic)) return false;
    updateVat();
    return true;
}

// Returns false for an empty BIC, a BIC missing from DBank or a dataset error; on success it
// writes the bank record into the side's bank fields.
bool TFrmSPlt::showBankOf(Side& s, const std::string& bic) {
    if (bic.empty()) return false;
    try {
        data::OpenForScope open(dm_.DBank);
        if (!FindCodeFromFirst(dm_.DBank, "MFOPL", bic)) return false;
        editor::showBank(s.bank(), readBank(dm_.DBank));
        return true;
    } catch (const Error&) {
        return false;
    }
}

// Clears the red mark and writes the expanded account back. A result of any length but 20 returns
// false at once, without a lookup.
bool TFrmSPlt::accountExit(Side& s) {
    editor::paintRed(s.account, false);
    const std::string account = ExpandSelfDocAccount(toStd(s.account->text()));
    s.account->setText(toQString(account));
    if (charCount(account) != 20) return false;
    s.lookupDone = false;
    try {
        data::OpenForScope open(dm_.dSprKlid);
        // The partner is searched by account and BIC first, then by account alone.
        const bool found = FindPartner(dm_.dSprKlid, {account, selfDocText(s.bic), {}, {}}) ||
                           FindPartner(dm_.dSprKlid, {account, {}, {}, {}}, true);
        // When the partner is found, its name, INN and BIC are filled and its bank is looked up;
        // lookupDone is true only when both succeed.
        s.directory.fromDirectory = found;
        if (found) {
            s.name->setPlainText(toQString(trimmedRight(dm_.dSprKlid.text("NAMEPL"))));
            s.inn->setText(toQString(trimmed(dm_.dSprKlid.text("INNPL"))));
            const std::string bic = trimmed(dm_.dSprKlid.text("MFOPL"));
            s.bic->setText(toQString(bic));
            s.directory.bicEntered(bic);
            s.lookupDone = showBankOf(s, bic);
            if (!s.lookupDone) {
                prompt_.beep();
                prompt_.error("Ошибка",
                              "Не найдены реквизиты банка! Проверьте справочник партнеров.");
            }
        }
    } catch (const Error&) {
        // The directory cannot be read: the account stays as typed, the party unknown.
        s.directory.fromDirectory = false;
    }
    // The key check runs with the current BIC even when no partner was found; a Wrong verdict
    // marks the account red and fails the exit.
    if (CheckSelfDocAccountKey(selfDocText(s.bic), account) == AccountKeyVerdict::Wrong) {
        editor::paintRed(s.account, true);
        return false;
    }
    return true;
}

// An empty BIC passes. A BIC not found in DBank fails the exit. When bicLeft returns true, the
// INN, name and account are cleared.
bool TFrmSPlt::bicExit(Side& s) {
    const std::string bic = selfDocText(s.bic);
    if (bic.empty()) return true;
    if (!showBankOf(s, bic)) return false;
    if (s.directory.bicLeft(bic)) {
        s.inn->clear();
        s.name->clear();
        s.account->clear();
    }
    return true;
}

// Focus inside the payee box selects the payee; any other focus, or none, selects the payer.
TFrmSPlt::Side& TFrmSPlt::focusedSide() {
    QWidget* f = focusWidget();
    return f != nullptr && payee_.box->isAncestorOf(f) ? payee_ : payer_;
}

// An empty amount passes nullopt to SelfDocVatLine. The purpose hint is refreshed afterwards
// because it depends on the VAT line.
void TFrmSPlt::updateVat() {
    const std::string amount = selfDocText(summa_);
    vat_.line->setText(
        toQString(SelfDocVatLine(vat_.box->isChecked(), vat_.rate->value(),
                                 amount.empty() ? std::nullopt : Money::parse(amount))));
    updatePurposeHint();
}

// The tooltip is built from the purpose, the VAT line and whether that line is visible.
void TFrmSPlt::updatePurposeHint() {
    edNazn_->setToolTip(toQString(
        PurposeHint(plainText(edNazn_), toStd(vat_.line->text()), vat_.line->isVisibleTo(this))));
}

// ---------------------------------------------------------------- pickers

void TFrmSPlt::pickPartnerFor(Side& s) {
    // The picker starts from the current account; cancelling it changes nothing.
    auto partner =
        pickPartner(this, dm_.dSprKlid, dm_.DBank, prompt_, findForm_, selfDocText(s.account));
    if (!partner) return;
    s.name->setPlainText(toQString(partner->name));
    s.inn->setText(toQString(partner->inn));
    (s.payer ? kppEdit_ : s.kpp)->setText(toQString(partner->kpp));
    s.account->setText(toQString(partner->account));
    editor::paintRed(s.account, false);
    s.directory.fromDirectory = true;
    s.directory.bicEntered(partner->bic);
    // When the bank is missing, the partner's BIC is still written into the field and an error is
    // shown.
    if (!showBankOf(s, partner->bic)) {
        s.bic->setText(toQString(partner->bic));
        prompt_.error("Ошибка", "Не найдены реквизиты банка! Проверьте справочник партнеров.");
    }
}

void TFrmSPlt::pickBankFor(Side& s) {
    // The picker starts from the current BIC. The picked BIC is recorded through bicEntered after
    // its bank is shown.
    if (auto bank = pickBank(this, dm_.DBank, prompt_, findForm_, selfDocText(s.bic))) {
        editor::showBank(s.bank(), *bank);
        s.directory.bicEntered(bank->bic);
    }
}

void TFrmSPlt::pickStatus() {
    const CodeDirectoryKind& kind = codeDirectory(CodeDirectoryId::PayerStatuses);
    // dm_.*kind.dataset selects the dataset member of dm_ named by the directory kind.
    auto pick = pickCode(this, kind, dm_.*kind.dataset, prompt_, findForm_, selfDocText(dbe101_));
    if (!pick) return;
    dbe101_->setText(toQString(pick->code));
    // A non-empty status shows the tax panel and ticks the KPP box, which can fill the payer KPP;
    // an empty one hides the panel.
    const bool tax = !trimmed(pick->code).empty();
    setTaxPanel(tax);
    if (tax) kppBox_->setChecked(true);
    kppBox_->setFocus();
}

}  // namespace lv::rubdocs
