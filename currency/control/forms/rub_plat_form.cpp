/*
 * Edits one payment-order packet row in a dialog: the head (number, date, kind), the rouble and
 * currency amounts with the rate, the payer from the client's requisites, the payee typed or
 * picked from the bank and partner directories, and the purpose. The constructor builds the
 * controls and then the key chain; exec loads the packet through build, which also records the
 * entry state in state_. Leave checks run through InputKeys write typed values back and
 * recalculate the amounts and the payee. state_ is shared by the focus events, the leave checks,
 * the pickers and the save. btSaveClick closes with 1 only when SaveRubPlat succeeds, and stored
 * later adds any new partner the save found.
 */
#include "currency/control/forms/rub_plat_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "core/documents/document_amount.h"
#include "core/storage/data_module.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/ui/code_page_guard.h"
#include "platform/ui/edit_mask.h"
#include "platform/ui/qt_text.h"
#include "rubdocs/directories/code_directories.h"
#include "rubdocs/directories/directory_lookup.h"
#include "rubdocs/directories/doc_text.h"
#include "rubdocs/directories/forms/bank_directory_form.h"
#include "rubdocs/directories/forms/code_directory_form.h"
#include "rubdocs/directories/forms/find_form.h"
#include "rubdocs/directories/forms/input_keys.h"
#include "rubdocs/directories/forms/partner_directory_form.h"
#include "rubdocs/orders/forms/no_doc_err.h"
#include "rubdocs/orders/forms/payment_editor_parts.h"
#include "rubdocs/orders/payment_order_editor.h"

namespace lv::currency {

using lv::ui::EditMask;
using lv::ui::toQString;
using lv::ui::toStd;

namespace {

// The same mask constant must be used to show a control's value and to read it back, because
// rubPlatMasked reads through whatever mask it is given.
constexpr const char* kRubPlatNumberMask = "99999;0; ";
constexpr const char* kRubPlatDateMask = "!00.00.0000;1; ";
constexpr const char* kRubPlatAccountMask = "!00000\\ 000\\ 0\\ 0000\\ 0000000;0; ";
constexpr const char* kRubPlatBicMask = "!000000000;0; ";
// Most characters the payee name memo keeps.
constexpr int kRubPlatNameMax = 160;

// Caption shown in the kind box and the code written to "VidPl"; build finds the item by this
// code.
struct RubPlatKind {
    const char* text;
    const char* value;
};
// build falls back to the third item when the packet's code matches none of these.
constexpr RubPlatKind kRubPlatKinds[] = {
    {"Почта", "001"}, {"Телеграф", "002"}, {"Электронно  ", "003"}};
// The empty first item is chosen when "OchPl" matches no item; the item's text itself is what
// takeTyped stores.
constexpr const char* kRubPlatSequence[] = {"", "1", "2", "3", "4", "5"};

// An empty mask applies no mask, so the edit takes free text limited only by its max length.
QLineEdit* rubPlatLine(const char* name, bool readOnly = false, const char* mask = "") {
    QLineEdit* e = rubdocs::editor::lineEdit(name, readOnly);
    if (*mask != '\0') EditMask(QString::fromLatin1(mask)).applyTo(*e);
    return e;
}

// Reads the edit's value through the mask instead of its raw text.
QString rubPlatMasked(const char* mask, const QLineEdit* e) {
    return EditMask(QString::fromLatin1(mask)).valueOf(*e);
}

// A memo that keeps at most `max` characters: what goes beyond is cut as it is typed.
QPlainTextEdit* rubPlatMemo(const char* name, int max, int height) {
    auto* m = new QPlainTextEdit;
    m->setObjectName(QString::fromLatin1(name));
    m->setTabChangesFocus(true);
    m->setFixedHeight(height);
    // Text longer than max is cut to its first max characters, with signals blocked so the cut
    // does not run this handler again; pasting 170 characters into a 160 memo keeps the first 160
    // and puts the caret at the end.
    QObject::connect(m, &QPlainTextEdit::textChanged, m, [m, max] {
        const QString t = m->toPlainText();
        if (t.size() <= max) return;
        const QSignalBlocker block(m);
        m->setPlainText(t.left(max));
        m->moveCursor(QTextCursor::End);
    });
    return m;
}

}  // namespace

// Binds the data module's main requisites, banks, partners and purposes by reference, in the order
// of RubPlatDirectories' members.
RubPlatDirectories RubPlatDirectories::of(core::TDM& dm) {
    return {dm.DSprMain, dm.DBank, dm.dSprKlid, dm.DSprNazPlt};
}

// wireKeys must follow buildControls because it names controls that have to exist already.
TfrmRubPlat::TfrmRubPlat(RubPlatDirectories dirs, Prompt& prompt, QWidget* parent)
    : QDialog(parent),
      dirs_(dirs),
      prompt_(prompt),
      findForm_(std::make_unique<rubdocs::TFindForm>(prompt)) {
    setObjectName(QStringLiteral("frmRubPlat"));
    setWindowTitle(QString::fromUtf8(kCurRubPlatNewCaption));
    buildControls();
    wireKeys();
    // Every text typed here is stored in the packet's code page.
    codePage_ = new ui::CodePageGuard(this, CodePage::Cp1251, prompt_);
}

// The focus handlers read the controls: they go before the controls do.
TfrmRubPlat::~TfrmRubPlat() {
    // keys_ was made without a parent, so the window deletes it itself.
    delete keys_;
    keys_ = nullptr;
    for (QWidget* w : findChildren<QWidget*>()) w->removeEventFilter(this);
}

// Any std::exception from the body is shown as an error and turned into false, so no exception
// reaches Qt's signal code.
template <class Body>
bool TfrmRubPlat::guarded(Body body) {
    try {
        return body();
    } catch (const std::exception& e) {
        prompt_.error("Ошибка", e.what());
        return false;
    }
}

void TfrmRubPlat::buildControls() {
    mainPanel_ = new QWidget;
    mainPanel_->setObjectName(QStringLiteral("MainPanel"));
    auto* main = new QVBoxLayout(mainPanel_);

    // The head: number, date, kind of payment.
    edNumber_ = rubPlatLine("edNumber", false, kRubPlatNumberMask);
    edNumber_->setMaximumWidth(70);
    meData_ = rubPlatLine("meData", false, kRubPlatDateMask);
    meData_->setMaximumWidth(100);
    cbVidPl_ = new QComboBox;
    cbVidPl_->setObjectName(QStringLiteral("cbVidPl"));
    for (const RubPlatKind& k : kRubPlatKinds)
        cbVidPl_->addItem(QString::fromUtf8(k.text), QString::fromLatin1(k.value));
    auto* head = rubdocs::editor::rowLayout();
    head->addWidget(new QLabel(QStringLiteral("ПЛАТЕЖНОЕ ПОРУЧЕНИЕ №")));
    head->addWidget(edNumber_);
    head->addSpacing(rubdocs::editor::kPairGap);
    head->addWidget(new QLabel(QStringLiteral("Дата")));
    head->addWidget(meData_);
    head->addSpacing(rubdocs::editor::kPairGap);
    head->addWidget(new QLabel(QStringLiteral("Вид платежа")));
    head->addWidget(cbVidPl_);
    head->addStretch();
    main->addLayout(head);

    // The amounts: rubles, the rate, the currency debited and credited.
    dbeSumma_ = rubPlatLine("dbeSumma");
    edKurs_ = rubPlatLine("edKurs");
    edValDebet_ = rubPlatLine("edValDebet");
    // The credit is read only: it follows the debit as it is typed and is shown again after each
    // recalculation.
    edValCredit_ = rubPlatLine("edValCredit", true);
    // The rouble, rate and currency edits share one length, width and right alignment.
    for (QLineEdit* e : {dbeSumma_, edKurs_, edValDebet_, edValCredit_}) {
        e->setMaxLength(18);
        e->setMaximumWidth(130);
        e->setAlignment(Qt::AlignRight);
    }
    curDt_ = new QLabel;
    curDt_->setObjectName(QStringLiteral("lbCurDt"));
    curKt_ = new QLabel;
    curKt_->setObjectName(QStringLiteral("lbCurKt"));
    curKurs_ = new QLabel;
    curKurs_->setObjectName(QStringLiteral("lbCurKurs"));
    auto* amounts = new QGroupBox(QStringLiteral("Сумма"));
    auto* ag = new QGridLayout(amounts);
    ag->addWidget(new QLabel(QStringLiteral("Сумма в рублях")), 0, 0);
    ag->addWidget(dbeSumma_, 0, 1);
    ag->addWidget(new QLabel(QStringLiteral("Курс ЦБ РФ")), 0, 3);
    ag->addWidget(edKurs_, 0, 4);
    ag->addWidget(curKurs_, 0, 5);
    ag->addWidget(new QLabel(QStringLiteral("Дт")), 1, 0);
    ag->addWidget(edValDebet_, 1, 1);
    ag->addWidget(curDt_, 1, 2);
    ag->addWidget(new QLabel(QStringLiteral("Кт")), 1, 3);
    ag->addWidget(edValCredit_, 1, 4);
    ag->addWidget(curKt_, 1, 5);
    ag->setColumnStretch(6, 1);
    main->addWidget(amounts);

    // The payer, from the client's requisites.
    edPlat_ = rubPlatLine("edPlat", true);
    dbeInnPl_ = rubPlatLine("dbeInnPl", true);
    kppBox_ = new QCheckBox(QStringLiteral("КПП"));
    kppBox_->setObjectName(QStringLiteral("KPPCBox"));
    // Hidden until the KPP box is checked; kppClicked shows it and fills it.
    kppEdit_ = rubPlatLine("KPPDBEdit");
    kppEdit_->setMaxLength(9);
    kppEdit_->setVisible(false);
    bnkPl_ = rubPlatLine("EDBNKPL", true);
    gorodPl_ = rubPlatLine("dbeGorodPl", true);
    regionPl_ = rubPlatLine("dbeRegionPl", true);
    // The payer's account, BIK and correspondent account are shown read only, through the masks.
    schetPl_ = rubPlatLine("DBEdit3", true, kRubPlatAccountMask);
    bicPl_ = rubPlatLine("DBEdit4", true, kRubPlatBicMask);
    ksrPl_ = rubPlatLine("DBEdit5", true, kRubPlatAccountMask);
    auto* payer = new QGroupBox(QStringLiteral("Плательщик"));
    auto* pg = new QGridLayout(payer);
    auto* innPlRow = rubdocs::editor::rowLayout();
    innPlRow->addWidget(new QLabel(QStringLiteral("ИНН")));
    innPlRow->addWidget(dbeInnPl_);
    innPlRow->addSpacing(rubdocs::editor::kPairGap);
    innPlRow->addWidget(kppBox_);
    innPlRow->addWidget(kppEdit_);
    innPlRow->addStretch();
    pg->addLayout(innPlRow, 0, 0, 1, 4);
    pg->addWidget(new QLabel(QStringLiteral("Наименование")), 1, 0);
    pg->addWidget(edPlat_, 1, 1);
    pg->addWidget(new QLabel(QStringLiteral("Сч. №")), 1, 2);
    pg->addWidget(schetPl_, 1, 3);
    pg->addWidget(new QLabel(QStringLiteral("Банк")), 2, 0);
    pg->addWidget(bnkPl_, 2, 1);
    pg->addWidget(new QLabel(QStringLiteral("БИК")), 2, 2);
    pg->addWidget(bicPl_, 2, 3);
    pg->addWidget(new QLabel(QStringLiteral("Город, регион")), 3, 0);
    auto* placePl = rubdocs::editor::rowLayout();
    placePl->addWidget(gorodPl_);
    placePl->addWidget(regionPl_);
    pg->addLayout(placePl, 3, 1);
    pg->addWidget(new QLabel(QStringLiteral("Кор. сч.")), 3, 2);
    pg->addWidget(ksrPl_, 3, 3);
    pg->setColumnStretch(1, 3);
    pg->setColumnStretch(3, 2);
    main->addWidget(payer);

    // The payee, typed or filled from the directories.
    innPol_ = rubPlatLine("dbeInnPol");
    innPol_->setMaxLength(12);
    kppPol_ = rubPlatLine("dbeKppPol");
    kppPol_->setMaxLength(9);
    edPol_ = rubPlatMemo("edPol", kRubPlatNameMax, 44);
    // The shorthand of the payee account takes a "." and digits anywhere: the account mask has
    // no room for it, so the edit takes text and the account is judged when it is left.
    bicPol_ = rubPlatLine("DBEdit7", false, kRubPlatBicMask);
    // No mask, so the payee account can take the shorthand; the length cap is the only limit while
    // typing.
    schetPol_ = rubPlatLine("dbeSchetPol");
    schetPol_->setMaxLength(24);
    bnkPol_ = rubPlatLine("EDBNKPOL", true);
    gorodPol_ = rubPlatLine("dbeGorodPol", true);
    regionPol_ = rubPlatLine("dbeRegionPol", true);
    ksrPol_ = rubPlatLine("dbeKsrPol", true, kRubPlatAccountMask);
    bicBtn_ = rubdocs::editor::pickerButton(this);
    bicBtn_->setObjectName(QStringLiteral("DBEdit7Btn"));
    bicBtn_->setToolTip(QStringLiteral("Выбрать банк из справочника банков"));
    accountBtn_ = rubdocs::editor::pickerButton(this);
    accountBtn_->setObjectName(QStringLiteral("dbeSchetPolBtn"));
    accountBtn_->setToolTip(QStringLiteral("Выбрать получателя из справочника партнеров"));
    auto* payee = new QGroupBox(QStringLiteral("Получатель"));
    auto* qg = new QGridLayout(payee);
    auto* innPolRow = rubdocs::editor::rowLayout();
    innPolRow->addWidget(new QLabel(QStringLiteral("ИНН")));
    innPolRow->addWidget(innPol_);
    innPolRow->addSpacing(rubdocs::editor::kPairGap);
    innPolRow->addWidget(new QLabel(QStringLiteral("КПП")));
    innPolRow->addWidget(kppPol_);
    innPolRow->addStretch();
    qg->addWidget(new QLabel(QStringLiteral("БИК")), 0, 0);
    qg->addWidget(rubdocs::editor::withButton(bicPol_, bicBtn_), 0, 1);
    qg->addWidget(new QLabel(QStringLiteral("Сч. №")), 0, 2);
    qg->addWidget(rubdocs::editor::withButton(schetPol_, accountBtn_), 0, 3);
    qg->addWidget(new QLabel(QStringLiteral("Банк")), 1, 0);
    qg->addWidget(bnkPol_, 1, 1);
    qg->addWidget(new QLabel(QStringLiteral("Кор. сч.")), 1, 2);
    qg->addWidget(ksrPol_, 1, 3);
    qg->addWidget(new QLabel(QStringLiteral("Город, регион")), 2, 0);
    auto* placePol = rubdocs::editor::rowLayout();
    placePol->addWidget(gorodPol_);
    placePol->addWidget(regionPol_);
    qg->addLayout(placePol, 2, 1);
    qg->addLayout(innPolRow, 2, 3);
    qg->addWidget(new QLabel(QStringLiteral("Наименование")), 3, 0);
    qg->addWidget(edPol_, 3, 1, 1, 3);
    qg->setColumnStretch(1, 3);
    qg->setColumnStretch(3, 2);
    main->addWidget(payee);

    // The kind of operation, the sequence, the purpose.
    vidOp_ = new QLabel(QStringLiteral("01"));
    vidOp_->setObjectName(QStringLiteral("dbVidOp"));
    ochered_ = new QComboBox;
    ochered_->setObjectName(QStringLiteral("Ochered"));
    for (const char* s : kRubPlatSequence) ochered_->addItem(QString::fromLatin1(s));
    auto* termRow = rubdocs::editor::rowLayout();
    termRow->addWidget(new QLabel(QStringLiteral("Вид оп.")));
    termRow->addWidget(vidOp_);
    termRow->addSpacing(16);
    termRow->addWidget(new QLabel(QStringLiteral("Очер. плат.")));
    termRow->addWidget(ochered_);
    termRow->addStretch();
    main->addLayout(termRow);

    // The purpose memo's limit comes from kRubPlatPurposeMax, cast to int for the memo.
    edNazn_ = rubPlatMemo("edNazn", static_cast<int>(kRubPlatPurposeMax), 60);
    edNazn_->setToolTipDuration(10000);
    btnNotes_ = new QToolButton;
    btnNotes_->setObjectName(QStringLiteral("btnNotes"));
    btnNotes_->setText(QStringLiteral("···"));
    btnNotes_->setFocusPolicy(Qt::NoFocus);
    btnNotes_->setToolTip(QStringLiteral("Получить назначение платежа из справочника"));
    saveNaznBtn_ = new QToolButton;
    saveNaznBtn_->setObjectName(QStringLiteral("SaveNaznBtn"));
    saveNaznBtn_->setText(QStringLiteral("+"));
    saveNaznBtn_->setFocusPolicy(Qt::NoFocus);
    saveNaznBtn_->setToolTip(QStringLiteral("Запомнить назначение платежа в справочнике"));
    auto* naznButtons = new QVBoxLayout;
    naznButtons->addWidget(btnNotes_);
    naznButtons->addWidget(saveNaznBtn_);
    naznButtons->addStretch();
    auto* nazn = rubdocs::editor::rowLayout();
    nazn->addWidget(new QLabel(QStringLiteral("Назначение\nплатежа")));
    nazn->addWidget(edNazn_, 1);
    nazn->addLayout(naznButtons);
    main->addLayout(nazn);

    const rubdocs::editor::SaveCancel sc = rubdocs::editor::buildSaveCancel();
    save_ = sc.save;
    cancel_ = sc.cancel;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mainPanel_);
    layout->addLayout(buttons);
    setMinimumWidth(860);
    // Every other control gets a short tooltip time; the purpose memo keeps the longer one set
    // above.
    for (QWidget* w : findChildren<QWidget*>())
        if (w != edNazn_) w->setToolTipDuration(2500);

    connect(save_, &QPushButton::clicked, this, [this] { btSaveClick(); });
    // The button calls the base reject, so state_.escapePressed is not set on this path.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (mainPanel_->isEnabled()) edNumber_->setFocus();
        QDialog::reject();
    });
    // Run through guarded so that a failure while reading the main requisites for the KPP is shown
    // as an error.
    connect(kppBox_, &QCheckBox::clicked, this, [this](bool on) {
        guarded([&] {
            kppClicked(on);
            return true;
        });
    });
    connect(bicBtn_, &QToolButton::clicked, this, [this] { pickBankForPayee(); });
    connect(accountBtn_, &QToolButton::clicked, this, [this] { pickPartnerForPayee(); });
    connect(btnNotes_, &QToolButton::clicked, this, [this] { pickPurpose(); });
    connect(saveNaznBtn_, &QToolButton::clicked, this, [this] { savePurpose(); });
    // Every change of the currency debit shows in the credit at once.
    connect(edValDebet_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Only text that parses as an amount with two decimals is copied, trimmed; any other text
        // leaves the credit as it was.
        if (ParseRubPlatAmount(toStd(text), 2)) edValCredit_->setText(text.trimmed());
    });
}

// The chain lists the focus order; for each control except Save and Cancel the next control is
// asked of RubPlatNextFocus by object name, with whether Save and the KPP edit are shown, and an
// empty answer means no next control.
void TfrmRubPlat::wireKeys() {
    keys_ = new rubdocs::InputKeys(prompt_, nullptr);
    const std::vector<QWidget*> chain = {
        edNumber_, meData_, cbVidPl_, dbeSumma_,   bicPol_, schetPol_, innPol_, kppPol_, edPol_,
        ochered_,  edNazn_, edKurs_,  edValDebet_, kppBox_, kppEdit_,  save_,   cancel_};
    keys_->setChain(chain);
    for (QWidget* w : chain) {
        if (w == save_ || w == cancel_) continue;
        keys_->setNext(w, [this, w]() -> QWidget* {
            const std::string next =
                RubPlatNextFocus(toStd(w->objectName()), !save_->isHidden(), !kppEdit_->isHidden());
            // control() looks the answer up by object name, so the names RubPlatNextFocus returns
            // must match the object names set in buildControls.
            return next.empty() ? nullptr : control(next.c_str());
        });
    }
    keys_->setEscapeWidget(cancel_);
    // Leave checks: a control whose check returns false keeps the focus.
    keys_->setLeaveCheck(edNumber_, [this] { return numberExit(); });
    keys_->setLeaveCheck(meData_, [this] { return dateExit(); });
    keys_->setLeaveCheck(dbeSumma_, [this] { return amountExit(RubPlatAmountBox::Ruble); });
    keys_->setLeaveCheck(edKurs_, [this] { return amountExit(RubPlatAmountBox::Rate); });
    keys_->setLeaveCheck(edValDebet_,
                         [this] { return amountExit(RubPlatAmountBox::CurrencyDebit); });
    keys_->setLeaveCheck(bicPol_, [this] { return bicExit(); });
    keys_->setLeaveCheck(schetPol_, [this] { return accountExit(); });
    // Characters from 128 up are refused by the accept filter and passed unchanged by the map; an
    // ASCII character is accepted only when FilterRubPlatKey returns a value, and it is replaced
    // by that value.
    const auto filtered = [this](QLineEdit* e, RubPlatTextBox box) {
        keys_->setCharFilter(
            e,
            [box](QChar c) {
                return c.unicode() < 128 && FilterRubPlatKey(box, static_cast<char>(c.unicode()));
            },
            [box](QChar c) {
                if (c.unicode() >= 128) return c;
                const std::optional<char> to =
                    FilterRubPlatKey(box, static_cast<char>(c.unicode()));
                return to ? QChar(QLatin1Char(*to)) : c;
            });
    };
    filtered(schetPol_, RubPlatTextBox::PayeeAccount);
    filtered(innPol_, RubPlatTextBox::Inn);
    filtered(kppPol_, RubPlatTextBox::Kpp);
    filtered(kppEdit_, RubPlatTextBox::Kpp);
    // These controls get their focus-in and key handling in eventFilter.
    for (QWidget* w : {static_cast<QWidget*>(dbeSumma_), static_cast<QWidget*>(edKurs_),
                       static_cast<QWidget*>(edValDebet_), static_cast<QWidget*>(bicPol_),
                       static_cast<QWidget*>(schetPol_), static_cast<QWidget*>(kppBox_)})
        w->installEventFilter(this);
}

// Returns null when no child has the name; showFields casts and uses the result unchecked, so
// every control name in its table must exist.
QWidget* TfrmRubPlat::control(const char* name) const {
    return findChild<QWidget*>(QString::fromLatin1(name));
}

// CurrencyDebit, and any value not listed, maps to the currency debit edit.
QLineEdit* TfrmRubPlat::amountBox(RubPlatAmountBox box) const {
    switch (box) {
        case RubPlatAmountBox::Ruble:
            return dbeSumma_;
        case RubPlatAmountBox::Rate:
            return edKurs_;
        case RubPlatAmountBox::CurrencyDebit:
            break;
    }
    return edValDebet_;
}

// ---------------------------------------------------------------- showing the packet

bool TfrmRubPlat::exec(data::Dataset& packet, const CurDocKind& /*kind*/,
                       const CurDialogSetup& setup) {
    // True only when the dialog closed with done(1), which btSaveClick calls after a successful
    // save.
    build(packet, setup);
    return QDialog::exec() == 1;
}

void TfrmRubPlat::build(data::Dataset& packet, const CurDialogSetup& setup) {
    // Only the pointer is kept, so the packet must outlive every use of the dialog.
    packet_ = &packet;
    // Dropped so a partner found in an earlier run is never added by stored().
    newPartner_.reset();
    // The operations name the caption of a new order and a copy; an edited one is told by its
    // mode.
    const std::string caption = !setup.details.caption.empty()  ? setup.details.caption
                                : setup.mode == CurDocMode::New ? kCurRubPlatNewCaption
                                                                : kCurRubPlatEditCaption;
    setWindowTitle(toQString(caption));
    edNumber_->setText(setup.details.numberBox ? QString::number(*setup.details.numberBox)
                                               : QString());
    const Date date = packet.date("EDDate");
    // A null date shows as an empty masked date.
    rubdocs::editor::showMasked(kRubPlatDateMask, meData_, date.isNull() ? "" : date.toDots());
    const std::string vidPl = trimmed(packet.text("VidPl"));
    const int kind = cbVidPl_->findData(toQString(vidPl));
    cbVidPl_->setCurrentIndex(kind >= 0 ? kind : 2);
    const int seq = ochered_->findText(toQString(trimmed(packet.text("OchPl"))));
    ochered_->setCurrentIndex(seq >= 0 ? seq : 0);
    const QString currency = toQString(trimmed(packet.text("CurTip")));
    for (QLabel* l : {curDt_, curKt_, curKurs_}) l->setText(currency);
    vidOp_->setText(trimmed(packet.text("VidOp")).empty() ? QStringLiteral("01")
                                                          : toQString(packet.text("VidOp")));
    // The amounts are shown separately by showAmounts because they need fixed decimals.
    showFields({"NamePl", "InnPl", "KppPl", "BankPl", "GorPl", "RegionPl", "AccountPl", "BicPl",
                "CorrAccountPl", "InnPol", "KppPol", "NamePol", "BicPol", "AccountPol", "BankPol",
                "GorPol", "RegionPol", "CorrAccountPol", "Notes"});
    showAmounts();
    // What the payee edits hold now is what they were entered with: a focus lost before it was
    // ever had (a box opening as the focus passes) is no new bank or account.
    state_.opened(packet);
    // Runs after opened, so the KPP refresh below is not counted as a change of the payee.
    SyncKppBox();
}

// Each field goes to its own control: the two memos take right-trimmed text, "KppPl" goes to the
// KPP edit, and the rest are looked up in the table; a field name not handled here is ignored.
void TfrmRubPlat::showFields(std::initializer_list<const char*> fields) {
    const data::Dataset& p = *packet_;
    for (const char* f : fields) {
        const std::string field(f);
        const std::string value = p.text(field);
        if (field == "NamePol") {
            edPol_->setPlainText(toQString(trimmedRight(value)));
        } else if (field == "Notes") {
            edNazn_->setPlainText(toQString(trimmedRight(value)));
        } else if (field == "KppPl") {
            kppEdit_->setText(toQString(trimmed(value)));
        } else {
            static const std::pair<const char*, const char*> kControls[] = {
                {"NamePl", "edPlat"},          {"InnPl", "dbeInnPl"},
                {"BankPl", "EDBNKPL"},         {"GorPl", "dbeGorodPl"},
                {"RegionPl", "dbeRegionPl"},   {"AccountPl", "DBEdit3"},
                {"BicPl", "DBEdit4"},          {"CorrAccountPl", "DBEdit5"},
                {"InnPol", "dbeInnPol"},       {"KppPol", "dbeKppPol"},
                {"BicPol", "DBEdit7"},         {"AccountPol", "dbeSchetPol"},
                {"BankPol", "EDBNKPOL"},       {"GorPol", "dbeGorodPol"},
                {"RegionPol", "dbeRegionPol"}, {"CorrAccountPol", "dbeKsrPol"},
            };
            for (const auto& [name, controlName] : kControls) {
                if (field != name) continue;
                auto* e = qobject_cast<QLineEdit*>(control(controlName));
                // Masked edits are filled through showMasked, with the BIK mask for fields whose
                // names begin with "Bic" and the account mask for the rest.
                if (e->inputMask().isEmpty()) {
                    e->setText(toQString(trimmed(value)));
                } else {
                    rubdocs::editor::showMasked(
                        field.starts_with("Bic") ? kRubPlatBicMask : kRubPlatAccountMask, e,
                        trimmed(value));
                }
                // The caret goes to the start so that a long value shows its beginning.
                e->setCursorPosition(0);
            }
        }
    }
}

// Amounts show two decimals and the rate shows four.
void TfrmRubPlat::showAmounts() {
    dbeSumma_->setText(toQString(RubPlatAmountText(*packet_, "PaymentRub", 2)));
    edKurs_->setText(toQString(RubPlatAmountText(*packet_, "Kurs", 4)));
    edValDebet_->setText(toQString(RubPlatAmountText(*packet_, "PaymentValDt", 2)));
    edValCredit_->setText(toQString(RubPlatAmountText(*packet_, "PaymentValCt", 2)));
}

void TfrmRubPlat::takeTyped() {
    data::Dataset& p = *packet_;
    // Nothing is written unless the packet is being edited.
    if (!p.isEditing()) return;
    // An unparsable date is not written, and the packet keeps its old date.
    if (const std::optional<Date> d =
            Date::parseDots(toStd(rubPlatMasked(kRubPlatDateMask, meData_))))
        p.setDate("EDDate", *d);
    p.setText("VidPl", toStd(cbVidPl_->currentData().toString()));
    p.setText("OchPl", toStd(ochered_->currentText()));
    // An unchecked KPP box stores an empty payer KPP whatever the hidden edit holds.
    p.setText("KppPl", kppBox_->isChecked() ? trimmed(toStd(kppEdit_->text())) : std::string());
    p.setText("BicPol", trimmed(toStd(rubPlatMasked(kRubPlatBicMask, bicPol_))));
    // The account is stored expanded from any shorthand typed; amounts are not taken here but in
    // takeAmounts and the amount leave checks.
    p.setText("AccountPol", rubdocs::ExpandPayeeAccount(toStd(schetPol_->text())));
    p.setText("InnPol", trimmed(toStd(innPol_->text())));
    p.setText("KppPol", trimmed(toStd(kppPol_->text())));
    p.setText("NamePol", trimmedRight(rubdocs::editor::plainText(edPol_)));
    p.setText("Notes", rubdocs::editor::plainText(edNazn_));
}

void TfrmRubPlat::SyncKppBox() {
    // The box is checked when the packet has a payer KPP; kppClicked then replaces both the edit
    // and "KppPl" with the KPP of the main requisites' first row.
    kppBox_->setChecked(!trimmed(packet_->text("KppPl")).empty());
    guarded([&] {
        kppClicked(kppBox_->isChecked());
        return true;
    });
}

// With the box on, the KPP is read from the first row of the main requisites, with the directory
// opened for the scope; with it off the KPP is cleared, and the caption takes the placeholder
// colour.
void TfrmRubPlat::kppClicked(bool on) {
    kppEdit_->setVisible(on);
    QPalette pal = kppBox_->palette();
    pal.setColor(QPalette::WindowText, QApplication::palette().color(
                                           on ? QPalette::WindowText : QPalette::PlaceholderText));
    kppBox_->setPalette(pal);
    std::string kpp;
    if (on) {
        data::OpenForScope open(dirs_.sprMain);
        dirs_.sprMain.first();
        kpp = trimmed(dirs_.sprMain.text("KPP"));
    }
    kppEdit_->setText(toQString(kpp));
    // The packet is only written while it is being edited, so this is harmless during build before
    // editing starts.
    if (packet_ != nullptr && packet_->isEditing()) packet_->setText("KppPl", kpp);
}

// ---------------------------------------------------------------- activation and keys

bool TfrmRubPlat::event(QEvent* e) {
    // Coming back from a box or a picker forgets only Escape: the payee stays as typed.
    if (e->type() == QEvent::WindowActivate) state_.activated();
    return QDialog::event(e);
}

void TfrmRubPlat::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The number gets the focus each time the dialog is shown, unless the main panel is disabled.
    if (mainPanel_->isEnabled()) edNumber_->setFocus();
}

// Returns true to let the key through: keys with no text or with more than one character, and
// control characters, always pass, while characters from 128 up are refused.
bool TfrmRubPlat::amountKey(QLineEdit* box, RubPlatAmountBox kind, const QString& text) {
    if (text.size() != 1) return true;
    const QChar c = text.at(0);
    if (c.unicode() < 32 || c.unicode() == 127) return true;
    if (c.unicode() >= 128) return false;
    // What the key replaces is gone before it lands.
    QString t = box->text();
    int caret = box->cursorPosition();
    if (box->hasSelectedText()) {
        caret = box->selectionStart();
        t.remove(caret, box->selectedText().size());
    }
    // The caret is counted from the first non-space character: with "  12" and the caret at 4 the
    // check gets position 2.
    int lead = 0;
    while (lead < t.size() && t.at(lead).isSpace()) ++lead;
    return AcceptRubPlatAmountKey(kind, toStd(t), std::max(0, caret - lead),
                                  static_cast<char>(c.unicode()));
}

bool TfrmRubPlat::eventFilter(QObject* watched, QEvent* e) {
    // The KPP box is highlighted while it has the focus, and its events are never consumed here.
    if (watched == kppBox_) {
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) {
            QPalette pal = kppBox_->palette();
            pal.setColor(QPalette::WindowText,
                         e->type() == QEvent::FocusIn
                             ? QColor(Qt::darkYellow)
                             : QApplication::palette().color(QPalette::WindowText));
            kppBox_->setPalette(pal);
        }
        return false;
    }
    if (e->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        // Coming back from a box or a picker is no entering.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
        if (watched == bicPol_)
            state_.payee.bicEntered(toStd(rubPlatMasked(kRubPlatBicMask, bicPol_)));
        if (watched == schetPol_) state_.accountOnEnter = toStd(schetPol_->text());
        // The rouble amount is cleared on entering when core::AmountClearsOnEntering says so for
        // its text.
        if (watched == dbeSumma_ && core::AmountClearsOnEntering(toStd(dbeSumma_->text())))
            dbeSumma_->clear();
        return false;
    }
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    for (RubPlatAmountBox b :
         {RubPlatAmountBox::Ruble, RubPlatAmountBox::Rate, RubPlatAmountBox::CurrencyDebit}) {
        QLineEdit* box = amountBox(b);
        if (watched != box || amountKey(box, b, k->text())) continue;
        // The text has exactly one character here, because amountKey passes every other key.
        const QChar c = k->text().at(0);
        // A refused key is consumed; it beeps unless it is "+" or "-".
        if (c != QLatin1Char('+') && c != QLatin1Char('-')) prompt_.beep();
        return true;
    }
    return false;
}

// Escape closes at once: no control's leave check runs on the way out.
void TfrmRubPlat::reject() {
    // amountExit checks this flag and skips every recalculation once Escape was pressed.
    state_.escapePressed = true;
    QDialog::reject();
}

// ---------------------------------------------------------------- leaving the controls

bool TfrmRubPlat::numberExit() {
    return rubdocs::editor::numberFieldExit(this, prompt_, edNumber_, kRubPlatNumberMask,
                                            kRubPlatNumberMax);
}

bool TfrmRubPlat::dateExit() {
    const std::optional<Date> d = Date::parseDots(toStd(rubPlatMasked(kRubPlatDateMask, meData_)));
    // An unparsable date keeps the focus in the date edit, and no message is shown from here.
    if (!d) return false;
    return guarded([&] {
        if (packet_->isEditing()) packet_->setDate("EDDate", *d);
        return true;
    });
}

bool TfrmRubPlat::amountExit(RubPlatAmountBox box) {
    // Returns true at once after Escape or when no packet is loaded.
    if (state_.escapePressed || packet_ == nullptr) return true;
    return guarded([&] {
        QLineEdit* e = amountBox(box);
        const std::string text = toStd(e->text());
        // The values are indexed by the enum's integer values, so Ruble, Rate and CurrencyDebit
        // must stay 0, 1 and 2.
        QString before[3];
        for (RubPlatAmountBox b :
             {RubPlatAmountBox::Ruble, RubPlatAmountBox::Rate, RubPlatAmountBox::CurrencyDebit})
            before[static_cast<int>(b)] =
                toQString(RubPlatAmountText(*packet_, RubPlatAmountField(b), RubPlatDecimals(b)));
        bool ok = true;
        if (box == RubPlatAmountBox::Ruble) {
            // An empty rouble amount while editing is still passed to RubPlatRubleAmountExit, but
            // its result is ignored, so an empty rouble box never keeps the focus.
            if (trimmed(text).empty() && packet_->isEditing()) {
                RubPlatRubleAmountExit(*packet_, text, prompt_);
                return true;
            }
            ok = RubPlatRubleAmountExit(*packet_, text, prompt_);
        } else {
            ok = RubPlatAmountExit(*packet_, box, text, prompt_);
        }
        if (!ok) return false;
        // The box left and what the recalculation changed are shown again; a box typed in
        // and not yet left keeps its text.
        for (RubPlatAmountBox other :
             {RubPlatAmountBox::Ruble, RubPlatAmountBox::Rate, RubPlatAmountBox::CurrencyDebit}) {
            // Leaving the rate may change the rouble amount: the rouble box is then rewritten,
            // while a debit box whose packet value did not change keeps what was typed.
            const QString now = toQString(
                RubPlatAmountText(*packet_, RubPlatAmountField(other), RubPlatDecimals(other)));
            if (other == box || now != before[static_cast<int>(other)])
                amountBox(other)->setText(now);
        }
        edValCredit_->setText(toQString(RubPlatAmountText(*packet_, "PaymentValCt", 2)));
        return true;
    });
}

// Only boxes whose text differs from the packet's formatted value are checked; the first that
// fails takes the focus and stops the save.
bool TfrmRubPlat::takeAmounts() {
    for (RubPlatAmountBox b :
         {RubPlatAmountBox::Ruble, RubPlatAmountBox::Rate, RubPlatAmountBox::CurrencyDebit}) {
        QLineEdit* box = amountBox(b);
        const QString shown =
            toQString(RubPlatAmountText(*packet_, RubPlatAmountField(b), RubPlatDecimals(b)));
        if (box->text().trimmed() == shown) continue;
        if (!amountExit(b)) {
            box->setFocus();
            return false;
        }
    }
    return true;
}

bool TfrmRubPlat::bicExit() {
    // Always returns true, so the BIK edit never keeps the focus; an unknown BIK only beeps, and
    // the typed values are taken first so the check sees them.
    guarded([&] {
        takeTyped();
        const bool known = RubPlatPayeeBicExit(*packet_, dirs_.bank, state_);
        if (!known) prompt_.beep();
        showFields({"BicPol", "BankPol", "GorPol", "RegionPol", "CorrAccountPol", "InnPol",
                    "NamePol", "AccountPol"});
        // The BIK now in the packet is recorded as entered, so the next leave compares against it.
        state_.payee.bicEntered(packet_->text("BicPol"));
        return true;
    });
    return true;
}

void TfrmRubPlat::takeBankOfBic() {
    // The order carries the bank of the BIK it is saved with, even when the BIK's edit was
    // never left (the bank fields are filled on leaving it).
    const std::string bic = trimmed(packet_->text("BicPol"));
    if (bic.empty()) return;
    data::OpenForScope open(dirs_.bank);
    // A BIK not found in the directory leaves the bank fields as they are.
    if (!rubdocs::FindCodeFromFirst(dirs_.bank, "MFOPL", bic)) return;
    TakeRubPlatPayeeBank(*packet_, dirs_.bank);
    showFields({"BankPol", "GorPol", "RegionPol", "CorrAccountPol"});
}

// Always returns true; a wrong key paints the account red, and a wrong length or key beeps.
bool TfrmRubPlat::accountExit() {
    guarded([&] {
        takeTyped();
        const RubPlatAccountExit out = RubPlatPayeeAccountExit(*packet_, toStd(schetPol_->text()),
                                                               dirs_.sprKlid, dirs_.bank, state_);
        showFields({"AccountPol", "NamePol", "InnPol", "BicPol", "BankPol", "GorPol", "RegionPol",
                    "CorrAccountPol"});
        rubdocs::editor::paintRed(schetPol_, out.wrongKey);
        if (out.wrongLength || out.wrongKey) prompt_.beep();
        if (out.focusToSequence)
            QTimer::singleShot(0, this, [this] {
                if (isVisible()) ochered_->setFocus();
            });
        return true;
    });
    return true;
}

// ---------------------------------------------------------------- pickers

void TfrmRubPlat::pickPartnerForPayee() {
    guarded([&] {
        // The typed values are taken first so that the packet holds them before the picker's
        // result is written over them.
        takeTyped();
        const std::optional<rubdocs::PartnerPick> pick =
            rubdocs::pickPartner(this, dirs_.sprKlid, dirs_.bank, prompt_, findForm_.get(),
                                 trimmed(toStd(schetPol_->text())));
        if (!pick) return true;
        data::Dataset& p = *packet_;
        p.setText("NamePol", pick->name);
        p.setText("InnPol", trimmed(pick->inn));
        p.setText("KppPol", trimmed(pick->kpp));
        p.setText("AccountPol", trimmed(pick->account));
        // Marks the payee as chosen from the directory and records the picked account as if the
        // account edit had been entered with it.
        state_.payee.fromDirectory = true;
        state_.accountOnEnter = trimmed(pick->account);
        bool bankFound = false;
        {
            data::OpenForScope open(dirs_.bank);
            // A bank is looked up only for a non-empty BIK; when none is found the partner's
            // fields stay and an error is shown.
            bankFound = !trimmed(pick->bic).empty() &&
                        rubdocs::FindCodeFromFirst(dirs_.bank, "MFOPL", trimmed(pick->bic));
            if (bankFound) TakeRubPlatPayeeBank(p, dirs_.bank);
        }
        showFields({"NamePol", "InnPol", "KppPol", "AccountPol", "BicPol", "BankPol", "GorPol",
                    "RegionPol", "CorrAccountPol"});
        state_.payee.bicEntered(p.text("BicPol"));
        rubdocs::editor::paintRed(schetPol_, false);
        if (!bankFound)
            prompt_.error("Ошибка", "Не найдены реквизиты банка! Проверьте справочник партнеров.");
        return true;
    });
}

void TfrmRubPlat::pickBankForPayee() {
    guarded([&] {
        takeTyped();
        // The picker starts from the BIK read through the mask; a cancelled pick leaves the packet
        // as it was.
        const std::optional<rubdocs::BankPick> pick =
            rubdocs::pickBank(this, dirs_.bank, prompt_, findForm_.get(),
                              trimmed(toStd(rubPlatMasked(kRubPlatBicMask, bicPol_))));
        if (!pick) return true;
        data::Dataset& p = *packet_;
        p.setText("BicPol", trimmed(pick->bic));
        p.setText("BankPol", trimmedRight(pick->name));
        p.setText("GorPol", trimmed(pick->city));
        p.setText("RegionPol", trimmed(pick->region));
        p.setText("CorrAccountPol", trimmed(pick->corrAccount));
        showFields({"BicPol", "BankPol", "GorPol", "RegionPol", "CorrAccountPol"});
        // The bank was chosen for the payee shown: leaving the BIK keeps the payee.
        state_.payee.bicEntered(pick->bic);
        return true;
    });
}

void TfrmRubPlat::pickPurpose() {
    guarded([&] {
        const rubdocs::CodeDirectoryKind& kind =
            rubdocs::codeDirectory(rubdocs::CodeDirectoryId::Purposes);
        if (auto pick = rubdocs::pickCode(this, kind, dirs_.purposes, prompt_, findForm_.get(), {}))
            edNazn_->setPlainText(toQString(pick->text));
        return true;
    });
}

void TfrmRubPlat::savePurpose() {
    // Stores the memo's text as it is, without taking the other typed values.
    rubdocs::RememberPurpose(dirs_.purposes, rubdocs::editor::plainText(edNazn_), prompt_);
}

// ---------------------------------------------------------------- save

void TfrmRubPlat::btSaveClick() {
    // The steps run in a fixed order: every text must fit the code page, pending amounts are
    // checked, typed values and the BIK's bank are written, and only then is SaveRubPlat called.
    if (!codePage_->allFit()) return;
    if (packet_ == nullptr) return;
    if (!takeAmounts()) return;
    RubPlatSaveOutcome out;
    try {
        takeTyped();
        takeBankOfBic();
        out = SaveRubPlat(*packet_, toStd(rubPlatMasked(kRubPlatNumberMask, edNumber_)),
                          RubPlatTables{dirs_.sprMain, dirs_.bank, dirs_.sprKlid}, state_, prompt_);
    } catch (const std::exception&) {
        prompt_.error("Ошибка", "Ошибка при записи данных в макет EDKV15");
        return;
    }
    if (!out.saved) {
        // A failed save names the control to return to; the ActiveWindowFocusReason keeps
        // eventFilter from recording a new entry.
        if (QWidget* w = control(out.focus.c_str())) {
            if (out.paintRed) rubdocs::editor::paintRed(w, true);
            // The focus goes back without the leave check of the control it leaves: the
            // check's own message was just shown.
            w->setFocus(Qt::ActiveWindowFocusReason);
        }
        return;
    }
    // Kept for stored(), which adds the partner after the dialog has closed.
    newPartner_ = out.newPartner;
    showFields({"Notes", "AccountPol"});
    vidOp_->setText(toQString(packet_->text("VidOp")));
    if (mainPanel_->isEnabled()) edNumber_->setFocus(Qt::ActiveWindowFocusReason);
    done(1);
}

void TfrmRubPlat::stored() {
    if (!newPartner_) return;
    const rubdocs::PartnerEntry partner = *newPartner_;
    // Reset before adding so that a second call adds nothing.
    newPartner_.reset();
    AddRubPlatPartner(dirs_.sprKlid, partner, prompt_);
}

}  // namespace lv::currency
