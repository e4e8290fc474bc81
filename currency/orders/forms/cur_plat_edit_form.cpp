/*
 * Builds and runs the modal editor for one currency payment order row of dCurDoc. The constructor
 * builds the panels and binds most inputs to dCurDoc's fields through one FieldBinding. The
 * number, the date and the charges item are not bound: applySetup fills them from a
 * CurPlatEditSetup, and btSaveClick gathers them, with the amount's text, into a CurPlatTyped for
 * SaveCurPlat. InputKeys runs the Enter order and the leave checks of the number, date, amount and
 * client account. Setting escapePressed_ stops those checks once the window is being cancelled.
 * Every close that is not Accepted cancels the row's edit if it is still editing.
 */
#include "currency/orders/forms/cur_plat_edit_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "currency/orders/cur_plat_editor.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/ui/code_page_guard.h"
#include "platform/ui/edit_mask.h"
#include "platform/ui/field_binding.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_position.h"
#include "rubdocs/directories/forms/input_keys.h"
#include "rubdocs/orders/forms/amount_words_box.h"
#include "rubdocs/orders/forms/no_doc_err.h"
#include "rubdocs/orders/forms/payment_editor_parts.h"

namespace lv::currency {

using lv::ui::toQString;
using lv::ui::toStd;

namespace {

// The number's mask. maskValue reads the number through it, both on leaving the input and on
// saving, and the number is checked against kCurNumberMax.
constexpr const char* kCurNumberMask = "99999;0; ";
constexpr const char* kCurDateMask = rubdocs::editor::kDateMask;

// A line edit of `chars` characters at most, wide enough to show as many `widest` characters
// (the widest of the field's kind: a Cyrillic letter for names, a digit for accounts and
// codes, a Latin capital for the banks' identifiers).
QLineEdit* curLine(const char* name, int chars, QChar widest, bool readOnly = false) {
    // Limits the length to the field's size. The 14 pixels added to the width of `chars` copies of
    // `widest` leave room beyond the characters themselves.
    QLineEdit* e = rubdocs::editor::lineEdit(name, readOnly);
    e->setMaxLength(chars);
    const QFontMetrics fm(e->font());
    e->setMinimumWidth(fm.horizontalAdvance(QString(chars, widest)) + 14);
    return e;
}

// The sample characters curLine uses for widths: a wide Cyrillic letter, a digit and a Latin
// capital.
constexpr QChar kCurWideLetter = QChar(0x0428);  // Ш
constexpr QChar kCurDigit = QLatin1Char('8');
constexpr QChar kCurLatin = QLatin1Char('N');

// Keeps a memo as high as its wrapped text (within its limits) at every change of text or width.
class CurMemoFit : public QObject {
  public:
    CurMemoFit(QPlainTextEdit* memo, int minLines, int maxLines)
        : QObject(memo), memo_(memo), minLines_(minLines), maxLines_(maxLines) {
        memo->installEventFilter(this);
        connect(memo, &QPlainTextEdit::textChanged, this, &CurMemoFit::fit);
        fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == memo_ && event->type() == QEvent::Resize) fit();
        // Returns false so the resize still reaches the memo itself.
        return false;
    }

    void fit() {
        const QFontMetrics fm(memo_->font());
        const int margin = static_cast<int>(memo_->document()->documentMargin());
        const int frame = memo_->frameWidth();
        // The wrapping width is the memo's width less the document margin and the frame on both
        // sides, and 4 more.
        const int width = memo_->width() - 2 * margin - 2 * frame - 4;
        int needed = minLines_;
        // An empty text, or a memo not yet laid out (width 0 or less), keeps minLines.
        if (width > 0 && !memo_->toPlainText().isEmpty()) {
            // A very tall rectangle lets boundingRect measure the whole wrapped height. The line
            // count rounds up: a height of 40 with a line spacing of 17 gives (40+16)/17 = 3
            // lines.
            const QRect r =
                fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::TextWrapAnywhere,
                                memo_->toPlainText());
            needed = (r.height() + fm.lineSpacing() - 1) / fm.lineSpacing();
        }
        // Within its limit the whole text shows and no scroll bar takes from the wrapping width.
        const int lines = std::clamp(needed, minLines_, maxLines_);
        memo_->setVerticalScrollBarPolicy(needed <= maxLines_ ? Qt::ScrollBarAlwaysOff
                                                              : Qt::ScrollBarAsNeeded);
        // The height holds the clamped number of lines plus the margins and the frame on both
        // sides, and 2 more.
        memo_->setFixedHeight(fm.lineSpacing() * lines + 2 * margin + 2 * frame + 2);
    }

  private:
    QPlainTextEdit* memo_;
    int minLines_;
    int maxLines_;
};

// A memo that wraps its one-line text: the long names and addresses are read whole. It grows with
// its text from `minLines` to `maxLines` lines (beyond, it scrolls), and keeps to the field's
// length and to one line (a pasted line break becomes a blank).
QPlainTextEdit* curMemo(const char* name, int chars, int minLines, int maxLines) {
    auto* e = new QPlainTextEdit;
    e->setObjectName(QString::fromLatin1(name));
    // Tab leaves the memo instead of typing a tab, so the memo keeps its place in the Tab order.
    e->setTabChangesFocus(true);
    e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    e->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new CurMemoFit(e, minLines, maxLines);
    // On each change, line breaks become blanks and the text is cut to `chars`. Only a changed
    // text is set back. Setting it fires textChanged once more, but that pass finds nothing to
    // change and returns, so the handler does not loop. The cursor then goes to the end of the
    // text.
    QObject::connect(e, &QPlainTextEdit::textChanged, e, [e, chars] {
        QString t = e->toPlainText();
        QString fixed = t;
        fixed.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (fixed.size() > chars) fixed.truncate(chars);
        if (fixed == t) return;
        e->setPlainText(fixed);
        QTextCursor c = e->textCursor();
        c.movePosition(QTextCursor::End);
        e->setTextCursor(c);
    });
    return e;
}

// An input that cannot be changed shows the window's colour, as a disabled one would.
void curInactive(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->setReadOnly(true);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
        memo->setReadOnly(true);
    }
    // Click focus takes the input out of the Tab order but still lets it take a click.
    w->setFocusPolicy(Qt::ClickFocus);
    QPalette p = w->palette();
    p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Window));
    w->setPalette(p);
}

QLabel* curSmallLabel(const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// A panel: its title on three lines at the left, its inputs in a grid at the right.
QFrame* curPanel(const char* objectName, const char* title, QGridLayout*& grid) {
    auto* frame = new QFrame;
    frame->setObjectName(QString::fromLatin1(objectName));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(6, 4, 6, 4);
    auto* caption = new QLabel(QString::fromUtf8(title));
    caption->setObjectName(QString::fromLatin1(objectName) + QStringLiteral("Label"));
    QFont f = caption->font();
    f.setBold(true);
    caption->setFont(f);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Every panel's caption gets the same minimum width, that of one fixed word, so the grids of
    // the stacked panels line up as long as no caption line is wider.
    caption->setMinimumWidth(QFontMetrics(f).horizontalAdvance(QStringLiteral("Банк-плательщика")) +
                             8);
    row->addWidget(caption);
    grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    grid->setColumnStretch(1, 1);
    row->addLayout(grid, 1);
    return frame;
}

// A labelled input on its own row of the panel's grid.
void curRow(QGridLayout* grid, const char* label, QWidget* input) {
    // Each call takes the grid's current row count, so it adds its row below those added before.
    const int r = grid->rowCount();
    grid->addWidget(curSmallLabel(label), r, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(input, r, 1);
}

// Several labelled short inputs on one row of the panel's grid.
void curPairs(QGridLayout* grid, std::initializer_list<std::pair<const char*, QWidget*>> pairs) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    bool first = true;
    for (const auto& [label, input] : pairs) {
        if (!first) row->addSpacing(rubdocs::editor::kPairGap);
        first = false;
        row->addWidget(new QLabel(QString::fromUtf8(label)));
        row->addWidget(input);
    }
    row->addStretch(1);
    const int r = grid->rowCount();
    // The row spans both grid columns, so the short inputs start at the labels' edge rather than
    // under the long inputs.
    grid->addLayout(row, r, 0, 1, 2);
}

}  // namespace

// creditInstitution_ is fixed here from DSprMain's client type. build reads it to lock or open the
// payer panel, and wireKeys reads it to choose the Enter chain, so a change of client type shows
// only in a new editor.
TfrmCurPlatEdit::TfrmCurPlatEdit(core::TDM& dm, Prompt& prompt, QWidget* parent)
    : QDialog(parent), dm_(dm), prompt_(prompt) {
    setObjectName(QStringLiteral("frmCurPlatEdit"));
    setWindowTitle(QStringLiteral("Платежное поручение"));
    creditInstitution_ = CurPlatClientType(dm_.DSprMain) == kCreditInstitutionType;
    build();
    wireKeys();
    // Every text typed here is stored in the table's code page.
    codePage_ = new ui::CodePageGuard(this, CodePage::Cp866, prompt_);
}

TfrmCurPlatEdit::~TfrmCurPlatEdit() {
    // The focus handlers read the inputs: they go first.
    delete keys_;
    keys_ = nullptr;
    // Drops the focusChanged handler before the child inputs are destroyed, since focus moves
    // while they go and the handler calls dbeSummaEnter.
    disconnect(qApp, nullptr, this, nullptr);
}

QWidget* TfrmCurPlatEdit::control(const char* name) const {
    // Finds an input by its object name. The result is null when no child has that name, and
    // callers check for it.
    return findChild<QWidget*>(QString::fromLatin1(name));
}

void TfrmCurPlatEdit::build() {
    // Made before any panel, since every panel binds its inputs through it. A failed edit is shown
    // as an error, not thrown.
    binding_ = new ui::FieldBinding(dm_.dCurDoc, this);
    connect(binding_, &ui::FieldBinding::editFailed, this,
            [this](const QString& message) { prompt_.error("Ошибка", toStd(message)); });

    mainPanel_ = new QWidget;
    mainPanel_->setObjectName(QStringLiteral("MainPanel"));
    auto* main = new QVBoxLayout(mainPanel_);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(6);

    // The head: number, date, amount and its currency, the account debited.
    edNumber_ = rubdocs::editor::lineEdit("edNumber");
    ui::EditMask(QString::fromLatin1(kCurNumberMask)).applyTo(*edNumber_);
    // Wide enough for six digits.
    edNumber_->setFixedWidth(
        QFontMetrics(edNumber_->font()).horizontalAdvance(QStringLiteral("999999")) + 16);
    meData_ = rubdocs::editor::lineEdit("meData");
    ui::EditMask(QString::fromLatin1(kCurDateMask)).applyTo(*meData_);
    meData_->setFixedWidth(
        QFontMetrics(meData_->font()).horizontalAdvance(QStringLiteral("00.00.00000")) + 16);
    // The amount is bound to SUMDOK, yet the save takes its text: the typed amount is judged by
    // SaveCurPlat, not taken as the field holds it.
    dbeSumma_ = curLine("dbeSumma", 15, kCurDigit);
    binding_->bind(dbeSumma_, "SUMDOK");
    QLineEdit* curName = curLine("dbeCurName", 20, kCurWideLetter, true);
    binding_->bind(curName, "CURNAME");
    QLineEdit* nschPl = curLine("dbeNSchPl", 20, kCurDigit, true);
    binding_->bind(nschPl, "NSCHPL");

    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("ПЛАТЕЖНОЕ ПОРУЧЕНИЕ №"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    titleRow->addWidget(title);
    titleRow->addWidget(edNumber_);
    titleRow->addSpacing(rubdocs::editor::kPairGap);
    titleRow->addWidget(new QLabel(QStringLiteral("Дата")));
    titleRow->addWidget(meData_);
    titleRow->addSpacing(rubdocs::editor::kPairGap);
    titleRow->addWidget(new QLabel(QStringLiteral("Сумма")));
    titleRow->addWidget(dbeSumma_);
    titleRow->addWidget(curName);
    titleRow->addStretch(1);
    main->addLayout(titleRow);

    auto* accountRow = new QHBoxLayout;
    accountRow->addWidget(
        new QLabel(QStringLiteral("Указанную сумму и комиссии спишите с нашего счета")));
    accountRow->addWidget(nschPl);
    accountRow->addWidget(new QLabel(QStringLiteral("в Сантрексе")));
    accountRow->addStretch(1);
    main->addLayout(accountRow);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(8);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    left->addWidget(buildPayerPanel());
    left->addWidget(buildOrderingPanel());
    // The suffix names both the inputs (dbeNameInt) and the fields (NAMEINT). Only the
    // beneficiary's bank, made with withAccount, adds an account input.
    left->addWidget(buildBankPanel("Банк-посредник\nIntermediary Bank", "Int", false));
    left->addStretch(1);
    right->addWidget(buildBankPanel("Банк бенефициара\nPay through", "Thru", true));
    right->addWidget(buildBeneficiaryPanel());

    auto* details = new QGroupBox(QStringLiteral("Детали платежа / Beneficiary information"));
    auto* detailsLayout = new QVBoxLayout(details);
    QPlainTextEdit* nazn = curMemo("dbeNazn", 254, 3, 8);
    binding_->bind(nazn, "INFO1");
    detailsLayout->addWidget(nazn);
    right->addWidget(details);
    right->addWidget(buildCharges());
    right->addStretch(1);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    main->addLayout(columns);

    bottom_ = new QLabel;
    bottom_->setObjectName(QStringLiteral("BottomPanel"));
    bottom_->setFrameShape(QFrame::StyledPanel);
    QFont statusFont = bottom_->font();
    statusFont.setBold(true);
    bottom_->setFont(statusFont);
    const rubdocs::editor::SaveCancel buttons = rubdocs::editor::buildSaveCancel();
    save_ = buttons.save;
    cancel_ = buttons.cancel;
    // A click on Save leaves the focused input without its exit check: the save runs them all.
    save_->setFocusPolicy(Qt::TabFocus);
    // Save stays hidden until applySetup shows it for a document whose inputs are enabled.
    save_->setVisible(false);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(bottom_, 1);
    bottomRow->addWidget(save_);
    bottomRow->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mainPanel_);
    layout->addLayout(bottomRow);
    // The amount in words floats over the dialog as its child; dbeSummaExit places and fills it.
    amountWords_ = new rubdocs::TAmountWordsBox(this);
    setMinimumWidth(1240);

    connect(save_, &QPushButton::clicked, this, &TfrmCurPlatEdit::btSaveClick);
    connect(cancel_, &QPushButton::clicked, this, &TfrmCurPlatEdit::btCancelClick);
}

// Only a credit institution types the payer. For any other client all seven inputs are read-only
// and take the window's colour, and they show what the row holds.
QWidget* TfrmCurPlatEdit::buildPayerPanel() {
    QGridLayout* g = nullptr;
    QFrame* panel = curPanel("PayerPanel", "Приказодатель\n(Плательщик)\nOriginator", g);
    QPlainTextEdit* plat = curMemo("dbePlat", 160, 2, 5);
    QPlainTextEdit* adr = curMemo("dbeAdrPl", 100, 1, 3);
    QPlainTextEdit* city = curMemo("dbeCityPl", 100, 1, 3);
    dbeCLACC_ = curLine("dbeCLACC", 20, kCurDigit);
    QLineEdit* inn = curLine("dbeInnPl", 12, kCurDigit);
    QLineEdit* okpo = curLine("dbeOKPO", 10, kCurDigit);
    QLineEdit* okato = curLine("dbeOKATO", 11, kCurDigit);
    binding_->bind(plat, "PLAT1");
    binding_->bind(adr, "ADRPL");
    binding_->bind(city, "CITYPL");
    binding_->bind(dbeCLACC_, "CLACC");
    binding_->bind(inn, "INNPL");
    binding_->bind(okpo, "OKPOPL");
    binding_->bind(okato, "OKATO");
    curRow(g, "Наименование", plat);
    curRow(g, "Адрес", adr);
    curRow(g, "Город, страна", city);
    curPairs(g, {{"Счет", dbeCLACC_}, {"ИНН", inn}});
    curPairs(g, {{"ОКПО", okpo}, {"ОКАТО", okato}});
    if (!creditInstitution_) {
        for (QWidget* w :
             std::initializer_list<QWidget*>{plat, adr, city, dbeCLACC_, inn, okpo, okato})
            curInactive(w);
    }
    return panel;
}

QWidget* TfrmCurPlatEdit::buildOrderingPanel() {
    QGridLayout* g = nullptr;
    QFrame* panel = curPanel("OrderingPanel", "Банк-плательщика\nOrdering\nInstitution", g);
    QLineEdit* bic = curLine("dbeCodeBic", 9, kCurDigit);
    QPlainTextEdit* name = curMemo("dbeNAMEORD", 160, 2, 5);
    QPlainTextEdit* adr = curMemo("dbeADRORD", 100, 1, 3);
    QPlainTextEdit* city = curMemo("dbeCITYORD", 100, 1, 3);
    binding_->bind(bic, "CODEBIC");
    binding_->bind(name, "NAMEORD");
    binding_->bind(adr, "ADRORD");
    binding_->bind(city, "CITYORD");
    curPairs(g, {{"БИК (RU)", bic}});
    curRow(g, "Наименование", name);
    curRow(g, "Адрес", adr);
    curRow(g, "Город, страна", city);
    // The ordering institution's inputs are read-only for every client.
    for (QWidget* w : std::initializer_list<QWidget*>{bic, name, adr, city}) curInactive(w);
    return panel;
}

QWidget* TfrmCurPlatEdit::buildBankPanel(const char* title, const char* suffix, bool withAccount) {
    const std::string s(suffix);
    // Any suffix other than "Int" maps to the THRU fields.
    const std::string upper = s == "Int" ? "INT" : "THRU";
    // Object names such as "dbeNameInt" or "dbeSwThru". dbeSummaExit and the Enter chain find
    // inputs by these names.
    auto name = [&](const char* stem) { return std::string("dbe") + stem + s; };
    QGridLayout* g = nullptr;
    QFrame* panel = curPanel(withAccount ? "ThruPanel" : "IntPanel", title, g);
    QPlainTextEdit* bankName = curMemo(name("Name").c_str(), 160, 2, 5);
    QPlainTextEdit* adr = curMemo(name("Adr").c_str(), 100, 1, 3);
    QPlainTextEdit* city = curMemo(name("City").c_str(), 100, 1, 3);
    QLineEdit* sw = curLine(name("Sw").c_str(), 20, kCurLatin);
    QLineEdit* fed = curLine(name("Fed").c_str(), 10, kCurLatin);
    QLineEdit* blz = curLine(name("Blz").c_str(), 10, kCurLatin);
    QLineEdit* chips = curLine(name("Chips").c_str(), 10, kCurLatin);
    QLineEdit* uid = curLine(name("Uid").c_str(), 10, kCurLatin);
    QLineEdit* sort = curLine(name("Sort").c_str(), 10, kCurLatin);
    binding_->bind(bankName, "NAME" + upper);
    binding_->bind(adr, "ADR" + upper);
    binding_->bind(city, "CITY" + upper);
    binding_->bind(sw, "SW" + upper);
    binding_->bind(fed, "FED" + upper);
    binding_->bind(blz, "BLZ" + upper);
    binding_->bind(chips, "CHIPS" + upper);
    binding_->bind(uid, "UID" + upper);
    binding_->bind(sort, "SORT" + upper);
    curRow(g, "Наименование", bankName);
    curRow(g, "Адрес", adr);
    curRow(g, "Город, страна", city);
    if (withAccount) {
        QLineEdit* account = curLine("dbeNSchThru", 30, kCurDigit);
        binding_->bind(account, "NSCHTHRU");
        curPairs(g, {{"Счет", account}});
    }
    curPairs(g, {{"SWIFT", sw}, {"FED", fed}});
    curPairs(g, {{"BLZ", blz}, {"CHIPS", chips}});
    curPairs(g, {{"UID", uid}, {"SORT CODE", sort}});
    return panel;
}

QWidget* TfrmCurPlatEdit::buildBeneficiaryPanel() {
    QGridLayout* g = nullptr;
    QFrame* panel = curPanel("PolPanel", "Получатель\nBeneficiary", g);
    dbeNamePol_ = curMemo("dbeNamePol", 160, 2, 5);
    QPlainTextEdit* adr = curMemo("dbeAdrPol", 100, 1, 3);
    QPlainTextEdit* city = curMemo("dbeCityPol", 100, 1, 3);
    QLineEdit* account = curLine("dbeNSchPol", 30, kCurDigit);
    binding_->bind(dbeNamePol_, "NAMEPOL");
    binding_->bind(adr, "ADRPOL");
    binding_->bind(city, "CITYPOL");
    binding_->bind(account, "NSCHPOL");
    curRow(g, "Наименование", dbeNamePol_);
    curRow(g, "Адрес", adr);
    curRow(g, "Город, страна", city);
    curPairs(g, {{"Счет", account}});
    return panel;
}

// The button ids 0, 1 and 2 are the values applySetup takes from the setup's charges and
// btSaveClick stores. Item 0 is checked until a setup says otherwise.
QGroupBox* TfrmCurPlatEdit::buildCharges() {
    grCharges_ = new QGroupBox(QStringLiteral("Комиссия по переводу / Charges for"));
    grCharges_->setObjectName(QStringLiteral("GrCharges"));
    charges_ = new QButtonGroup(grCharges_);
    auto* layout = new QVBoxLayout(grCharges_);
    const char* items[] = {"За наш счет (OUR)", "За счет бенефицира (BEN)",
                           "Сант - за наш счет, остальное - за счет бенеф."};
    int id = 0;
    for (const char* item : items) {
        auto* b = new QRadioButton(QString::fromUtf8(item));
        b->setObjectName(QStringLiteral("GrCharges%1").arg(id));
        charges_->addButton(b, id++);
        layout->addWidget(b);
    }
    charges_->button(0)->setChecked(true);
    return grCharges_;
}

void TfrmCurPlatEdit::wireKeys() {
    keys_ = new rubdocs::InputKeys(prompt_, this);
    std::vector<QWidget*> chain;
    // Names without an input are skipped, since control returns null for them. "GrCharges" stands
    // for the whole group, which is entered at its first item.
    for (const std::string& name : CurPlatEnterChain(creditInstitution_)) {
        if (name == "GrCharges") {
            chain.push_back(charges_->button(0));
        } else if (QWidget* w = control(name.c_str())) {
            chain.push_back(w);
        }
    }
    keys_->setChain(chain);
    // The charges are entered at the item chosen.
    keys_->setNext(control("dbeNazn"), [this] { return charges_->checkedButton(); });
    keys_->setEscapeWidget(cancel_);
    keys_->setArrow(cancel_, Qt::Key_Down, edNumber_);
    keys_->setLeaveCheck(edNumber_, [this] { return edNumberExit(); });
    keys_->setLeaveCheck(meData_, [this] { return meDataExit(); });
    keys_->setLeaveCheck(dbeSumma_, [this] { return dbeSummaExit(); });
    if (creditInstitution_) keys_->setLeaveCheck(dbeCLACC_, [this] { return dbeCLACCExit(); });
    // Fires for every focus change in the application, and only entering the amount reacts.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now == dbeSumma_) dbeSummaEnter();
    });
}

// ---------------------------------------------------------------- showing a document

int TfrmCurPlatEdit::execFor(const CurPlatEditSetup& setup) {
    applySetup(setup);
    const int result = exec();
    // Any result other than Accepted cancels a row still being edited. A failed cancel is
    // swallowed here.
    if (result != QDialog::Accepted) {
        try {
            if (dm_.dCurDoc.isEditing()) dm_.dCurDoc.cancel();
        } catch (const Error&) {
            // The list cancels the row again.
        }
    }
    return result;
}

void TfrmCurPlatEdit::applySetup(const CurPlatEditSetup& setup) {
    // Reset for each document, so the leave checks speak again after an Escape on an earlier one.
    escapePressed_ = false;
    amountWords_->hide();
    setWindowTitle(toQString(setup.caption));
    bottom_->setText(toQString(setup.statusText));
    QPalette p = bottom_->palette();
    switch (setup.statusColour) {
        case CurPlatStatusColour::Red:
            p.setColor(QPalette::WindowText, Qt::red);
            break;
        case CurPlatStatusColour::Highlight:
            p.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::Highlight));
            break;
        case CurPlatStatusColour::None:
            p.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
            break;
    }
    bottom_->setPalette(p);
    // The bound inputs are loaded from the current row here. Clearing the amount must come after
    // this, since the refresh would fill it again from SUMDOK.
    binding_->refresh();
    edNumber_->setText(toQString(setup.number));
    rubdocs::editor::showMasked(kCurDateMask, meData_,
                                setup.date ? setup.date->toDots() : std::string());
    if (setup.clearAmount) dbeSumma_->clear();
    // A charges value outside 0..2 picks the first item: 7 gives 0.
    const int charges = setup.charges >= 0 && setup.charges <= 2 ? setup.charges : 0;
    charges_->button(charges)->setChecked(true);
    const std::pair<unsigned, QWidget*> bits[] = {{kCurPlatBadNumber, edNumber_},
                                                  {kCurPlatBadAmount, dbeSumma_},
                                                  {kCurPlatBadPayee, dbeNamePol_},
                                                  {kCurPlatBadDate, meData_}};
    // Each of the four inputs is painted red if its bit is set and cleared otherwise, so no red
    // mark of the previous document stays.
    for (const auto& [bit, w] : bits) rubdocs::editor::paintRed(w, (setup.badInputs & bit) != 0);
    // In view mode the whole main panel is disabled and Save is hidden, leaving only Cancel.
    mainPanel_->setEnabled(setup.inputsEnabled);
    save_->setVisible(setup.inputsEnabled);
    // The window opens on the number: no other input is entered and left on the way, whose exit
    // check would speak (an empty date of a bad document would take the focus).
    if (setup.inputsEnabled) {
        edNumber_->setFocus();
    } else {
        cancel_->setFocus();
    }
}

// Focus is set again here because the window is shown by exec only after applySetup has run.
void TfrmCurPlatEdit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    lv::ui::centreOnScreen(this);
    escapePressed_ = false;
    if (mainPanel_->isEnabled()) {
        edNumber_->setFocus();
    } else {
        cancel_->setFocus();
    }
}

void TfrmCurPlatEdit::hideEvent(QHideEvent* event) {
    // The words box would otherwise still show when the editor opens for the next document.
    amountWords_->hide();
    QDialog::hideEvent(event);
}

void TfrmCurPlatEdit::keyPressEvent(QKeyEvent* event) {
    // The first Escape only closes the amount's words. The next one reaches reject.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        amountWords_->isVisible()) {
        amountWords_->hide();
        return;
    }
    // The Enter chain ends at the charges; Save and Cancel, reached by Tab, are pressed by Enter
    // as by Space (neither is a default button, so that Enter in an input never saves).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad modifier is ignored, so the keypad's Enter counts too. Any other modifier leaves
    // the key to the dialog.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (QWidget* f = focusWidget(); f == save_ || f == cancel_) {
            static_cast<QPushButton*>(f)->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

// Escape anywhere, or closing the window: the changes are dropped, and no input's exit check
// speaks any more.
void TfrmCurPlatEdit::reject() {
    escapePressed_ = true;
    try {
        if (dm_.dCurDoc.isEditing()) dm_.dCurDoc.cancel();
    } catch (const Error&) {
        // The list cancels the row again.
    }
    QDialog::reject();
}

// ---------------------------------------------------------------- the inputs' handlers

bool TfrmCurPlatEdit::edNumberExit() {
    return rubdocs::editor::numberFieldExit(this, prompt_, edNumber_, kCurNumberMask,
                                            kCurNumberMax);
}

bool TfrmCurPlatEdit::meDataExit() {
    // A bad date returns false and keeps its red mark. A good date clears it.
    if (!CurPlatDateGood(toStd(rubdocs::editor::maskValue(kCurDateMask, meData_)))) return false;
    rubdocs::editor::paintRed(meData_, false);
    return true;
}

void TfrmCurPlatEdit::dbeSummaEnter() {
    // The words of an amount being typed anew would be out of date.
    amountWords_->hide();
    // Whether the shown amount is cleared on entering is judged by core::AmountClearsOnEntering
    // from its text.
    if (core::AmountClearsOnEntering(toStd(dbeSumma_->text()))) dbeSumma_->clear();
}

bool TfrmCurPlatEdit::dbeSummaExit() {
    // No check while the window is being cancelled, or when the row is not being edited, as in
    // view mode.
    if (escapePressed_ || !dm_.dCurDoc.isEditing()) return true;
    const CurAmountCheck check = JudgeCurPlatAmount(toStd(dbeSumma_->text()));
    if (check.verdict != CurAmountVerdict::Good) {
        prompt_.error(kCurAmountCaption, core::AmountVerdictText(check.verdict));
        return false;
    }
    // A good amount is shown back in its formatted form, and the words are made from that same
    // amount.
    dbeSumma_->setText(toQString(check.amount.format()));
    // The input typed in next: the payer's name for a credit institution, otherwise the
    // intermediary bank's name, whose panel is the first the box must not cover.
    QWidget* next = creditInstitution_ ? control("dbePlat") : control("dbeNameInt");
    amountWords_->showWords(toQString(CurPlatAmountWords(
                                check.amount, CurPlatWordsCurrency(dm_.dCurMain, dm_.dCurDoc))),
                            dbeSumma_, next);
    // The words of a large amount wrap over more lines than the box's first size holds. The box
    // stands at the right, below the amount, over the beneficiary's bank: clear of the payer's
    // and the intermediary's inputs, one of which is typed in next.
    if (QLayout* l = amountWords_->layout(); l != nullptr && l->hasHeightForWidth())
        amountWords_->resize(
            amountWords_->width(),
            std::max(amountWords_->height(), l->totalHeightForWidth(amountWords_->width())));
    const QPoint below = dbeSumma_->mapTo(this, QPoint(0, dbeSumma_->height() + 2));
    // The box's right edge stays 8 pixels inside the dialog and its top sits just below the
    // amount. It is raised so its bottom stays inside the dialog, but never above 0. With a dialog
    // height of 600, a box height of 150 and `below` at 500, the top is min(500, 450) = 450.
    amountWords_->move(std::max(0, width() - amountWords_->width() - 8),
                       std::min(below.y(), std::max(0, height() - amountWords_->height())));
    rubdocs::editor::paintRed(dbeSumma_, false);
    return true;
}

bool TfrmCurPlatEdit::dbeCLACCExit() {
    // Only a credit institution types the client account, so only it is checked, against the row's
    // CODEBIC and NSCHPL. A returned text is the error shown.
    if (escapePressed_ || !creditInstitution_) return true;
    const std::optional<std::string> bad = JudgeCurPlatClientAccount(
        toStd(dbeCLACC_->text()), dm_.dCurDoc.text("CODEBIC"), dm_.dCurDoc.text("NSCHPL"));
    if (!bad) return true;
    prompt_.error("Ошибка", *bad);
    return false;
}

// ---------------------------------------------------------------- save and cancel

void TfrmCurPlatEdit::btSaveClick() {
    // Nothing is saved while the code page guard reports a typed text that does not fit.
    if (!codePage_->allFit()) return;
    CurPlatTyped typed;
    typed.number = toStd(rubdocs::editor::maskValue(kCurNumberMask, edNumber_));
    typed.date = toStd(rubdocs::editor::maskValue(kCurDateMask, meData_));
    typed.amount = toStd(dbeSumma_->text());
    // checkedId is -1 when no item is checked; that is stored as 0.
    typed.charges = std::max(0, charges_->checkedId());
    typed.creditInstitution = creditInstitution_;
    const CurPlatSaveOutcome out = SaveCurPlat(dm_.dCurDoc, dm_.DSprMain, typed, prompt_);
    switch (out.result) {
        case CurPlatSaveResult::Saved:
            // On success the focus returns to the number before closing, so the next opening does
            // not start on whichever input had it.
            if (mainPanel_->isEnabled()) edNumber_->setFocus();
            done(QDialog::Accepted);
            return;
        case CurPlatSaveResult::Cancelled:
            done(QDialog::Rejected);
            return;
        // SaveCurPlat has already shown the failure; the editor stays open with what was typed, to
        // be saved again.
        case CurPlatSaveResult::WriteFailed:
            // Said already; the editor stays open with what was typed, to be saved again.
            return;
        case CurPlatSaveResult::Refused:
            break;
    }
    // A refused number may come with an offer of the next number. The chosen one replaces the
    // typed number, and the user saves again.
    if (out.numberDialog)
        if (const std::optional<long long> next = rubdocs::AskNextNumber(this, out.number))
            edNumber_->setText(QString::number(*next));
    // The focus goes to the input the refusal names. An unknown name leaves the focus where it is.
    if (QWidget* w = control(out.focus.c_str())) w->setFocus(Qt::OtherFocusReason);
}

void TfrmCurPlatEdit::btCancelClick() {
    // Closing through done does not pass through reject, so the flag is set here as well.
    escapePressed_ = true;
    try {
        if (dm_.dCurDoc.isEditing()) dm_.dCurDoc.cancel();
    } catch (const Error&) {
        // Failures of the cancel are not the user's business; the list cancels again.
    }
    done(QDialog::Rejected);
}

}  // namespace lv::currency
