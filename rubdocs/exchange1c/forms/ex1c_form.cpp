/*
 * Builds the exchange window, runs its two actions through the functions of Ex1CEnvironment, and
 * saves its file names on close. The constructor calls build() to create and lay out every
 * control, then fills them from the account, the data root, the main settings file, the stored
 * file names and today's date. A load runs `env_.load` under a wait cursor and a progress window,
 * reports the counts, marks the list as requested and closes the window. An export checks the
 * balance, gathers the fields into an ExportRequest, runs `env_.exportFile` and stays open. Every
 * close passes through done(), which saves the names once; ShowExchange1C then opens the list if a
 * load asked for it.
 */
#include "rubdocs/exchange1c/forms/ex1c_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "core/forms/date_edit.h"
#include "core/settings/settings.h"
#include "core/text/text_helpers.h"
#include "platform/base/error.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/file_pick.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_position.h"
#include "rubdocs/exchange1c/exchange1c_settings.h"

namespace lv::rubdocs {

namespace fs = std::filesystem;
using ui::toQString;
using ui::toStd;

namespace {

QString ex1cText(const char* s) {
    return QString::fromUtf8(s);
}

// The balance field: the first character selected on entry, only the characters of an amount
// typed, and a check when the focus leaves it for another control of the window.
class BalanceLineEdit : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;
    // Called when the focus moves to another control of the window; while it is empty, leaving the
    // field checks nothing.
    std::function<void()> left;

  protected:
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        // Selecting the first character lets the first key typed replace it, so with the starting
        // text "0" typing 5 gives "5" rather than "05" or "50".
        if (!text().isEmpty()) setSelection(0, 1);
    }
    void keyPressEvent(QKeyEvent* event) override {
        const QString typed = event->text();
        // Only a single printable character is filtered here; editing keys, shortcuts and text
        // whose key event carries a control character pass through, and the leave check catches
        // anything they bring in.
        if (typed.size() == 1 && typed[0].isPrint() &&
            !ex1c::OpeningBalanceChar(typed[0].unicode())) {
            event->accept();  // swallowed
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        // The base handler runs first, so the widget finishes its own focus-out before the check
        // can show a message or move the focus back.
        QLineEdit::focusOutEvent(event);
        // Another program or a pop-up taking the focus is not leaving the field.
        if (event->reason() == Qt::ActiveWindowFocusReason ||
            event->reason() == Qt::PopupFocusReason)
            return;
        if (left) left();
    }
};

// The hourglass for the length of a scope.
class Ex1CWaitCursor {
  public:
    // The override cursor is restored in the destructor, so it comes back even when the scope ends
    // with an exception.
    Ex1CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Ex1CWaitCursor() { QApplication::restoreOverrideCursor(); }
    Ex1CWaitCursor(const Ex1CWaitCursor&) = delete;
    Ex1CWaitCursor& operator=(const Ex1CWaitCursor&) = delete;
};

// The progress window of a long load or export: shown at the logic's first report, moved only
// when the whole percent changes, ended with the scope.
class Ex1CProgress {
  public:
    // Keeps a reference to the prompt, which has to outlive this object; the progress window opens
    // only at the first report, so a logic that never reports shows none.
    Ex1CProgress(Prompt& prompt, std::string caption, std::string label)
        : prompt_(prompt), caption_(std::move(caption)), label_(std::move(label)) {}
    ~Ex1CProgress() {
        if (started_) prompt_.progressEnd();
    }
    Ex1CProgress(const Ex1CProgress&) = delete;
    Ex1CProgress& operator=(const Ex1CProgress&) = delete;

    // The returned function captures `this` and must not be called after this object is destroyed;
    // both callers use it only inside the try block that owns it.
    ex1c::Progress function() {
        return [this](std::int64_t done, std::int64_t total) { report(done, total); };
    }

  private:
    void report(std::int64_t done, std::int64_t total) {
        if (!started_) {
            prompt_.progressBegin(caption_, label_);
            started_ = true;
        }
        // Example: done 1 of total 3 gives 33; a total of zero or less gives 100; the clamp holds
        // a done above the total, or below zero, within 0..100.
        const int percent =
            total <= 0 ? 100
                       : static_cast<int>(std::clamp<std::int64_t>(done * 100 / total, 0, 100));
        // `percent_` starts at -1, so the first report always sends a percent; after that, a
        // thousand reports within the same percent update the window only once.
        if (percent == percent_) return;
        percent_ = percent;
        prompt_.progressPercent(percent);
    }

    Prompt& prompt_;
    std::string caption_;
    std::string label_;
    bool started_ = false;
    int percent_ = -1;
};

// The object names set here and in build() are the ones the header's accessors name, so the
// controls can also be found by name.
QLineEdit* fileNameEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(360);
    return edit;
}

QToolButton* browseButton(QWidget* parent, const char* name, const char* hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("..."));
    b->setToolTip(ex1cText(hint));
    return b;
}

QPushButton* actionButton(QWidget* parent, const char* name, const char* caption,
                          const char* hint) {
    auto* b = new QPushButton(ex1cText(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(ex1cText(hint));
    b->setAutoDefault(false);
    b->setMinimumWidth(110);
    return b;
}

}  // namespace

// build() has to come first because it creates every widget the lines below fill in.
TfrmEx1C::TfrmEx1C(Ex1CEnvironment& env, const std::string& account, const fs::path& dataRoot,
                   QWidget* parent)
    : QDialog(parent, ui::dialogFlags()), env_(env) {
    build();
    schet_->setText(toQString(account));
    pathDb_->setText(toQString(dataRoot.string()));

    if (env_.admin) setToolTip(ex1cText(kEx1CServiceHint));

    // The balance field shows only when the SaldoQuery flag is set in the main settings file; when
    // it is hidden, an export sends "0.00".
    const bool saldoQuery = core::ConfigFile(env_.mainIni).flag(core::cfg::SaldoQuery);
    saldoLabel_->setVisible(saldoQuery);
    saldo_->setVisible(saldoQuery);

    const ex1c::ExchangeFileNames names = ex1c::ReadExchangeFileNames(dataRoot);
    importName_->setText(toQString(names.importName));
    exportName_->setText(toQString(names.exportName));

    // Both ends of the export period start at today, replacing the empty dates the date edits are
    // created with.
    const Date today = env_.now().date();
    start_->setDate(ui::toQDate(today));
    stop_->setDate(ui::toQDate(today));
}

TfrmEx1C::~TfrmEx1C() = default;

void TfrmEx1C::build() {
    setObjectName(QStringLiteral("frmEx1C"));
    setWindowTitle(ex1cText(kEx1CCaption));

    // The service view: hidden until Ctrl+Alt+F1.
    schetLabel_ = new QLabel(QStringLiteral("Расчетный счет:"), this);
    schet_ = new QLineEdit(this);
    schet_->setObjectName(QStringLiteral("SchetSantE"));
    pathDbLabel_ = new QLabel(QStringLiteral("Каталог данных:"), this);
    pathDb_ = new QLineEdit(this);
    pathDb_->setObjectName(QStringLiteral("PathDB"));
    // The hidden service widgets are still placed in the layout, so showServiceView only has to
    // show them.
    for (QWidget* w : std::initializer_list<QWidget*>{schetLabel_, schet_, pathDbLabel_, pathDb_})
        w->hide();

    // ---- loading
    importGb_ = new QGroupBox(QStringLiteral("Загрузка из 1С"), this);
    importGb_->setObjectName(QStringLiteral("ImportGB"));
    rbNew_ = new QRadioButton(QStringLiteral("Только новые документы"), importGb_);
    rbNew_->setObjectName(QStringLiteral("rbNew"));
    rbNew_->setChecked(true);
    // The alternative without the duplicate test is never offered: the test always applies.
    rbAll_ = new QRadioButton(QStringLiteral("Все документы"), importGb_);
    rbAll_->setObjectName(QStringLiteral("rbAll"));
    rbAll_->hide();
    auto* importLabel = new QLabel(QStringLiteral("Файл импорта из 1С:"), importGb_);
    importName_ = fileNameEdit(importGb_, "ImportFilenameEdt");
    importLabel->setBuddy(importName_);
    importPick_ = browseButton(importGb_, "ImportFilenameBtn", kEx1CImportDialogTitle);
    importBtn_ =
        actionButton(importGb_, "ImportBitBtn", "Загрузить", "Загрузить документы из 1С в Ларвит");

    auto* importRow = new QHBoxLayout;
    importRow->setSpacing(4);
    importRow->addWidget(importName_, 1);
    importRow->addWidget(importPick_);
    auto* importLayout = new QGridLayout(importGb_);
    importLayout->setVerticalSpacing(6);
    importLayout->addWidget(rbNew_, 0, 0);
    importLayout->addWidget(rbAll_, 0, 1);
    importLayout->addWidget(importLabel, 1, 0, 1, 2);
    importLayout->addLayout(importRow, 2, 0, 1, 2);
    importLayout->addWidget(importBtn_, 3, 1, Qt::AlignRight);

    // ---- writing
    exportGb_ = new QGroupBox(QStringLiteral("Выгрузка в 1С"), this);
    exportGb_->setObjectName(QStringLiteral("ExportGB"));
    auto* startLabel = new QLabel(QStringLiteral("Выгружать данные с"), exportGb_);
    start_ = core::makeDateEdit(QStringLiteral("ExportStartDE"), Date{});
    auto* stopLabel = new QLabel(QStringLiteral("по"), exportGb_);
    stop_ = core::makeDateEdit(QStringLiteral("ExportStopDE"), Date{});
    credit_ = new QCheckBox(QStringLiteral("Кредитовые документы"), exportGb_);
    credit_->setObjectName(QStringLiteral("cbCredit"));
    credit_->setChecked(true);
    debet_ = new QCheckBox(QStringLiteral("Дебетовые документы"), exportGb_);
    debet_->setObjectName(QStringLiteral("cbDebet"));
    debet_->setChecked(true);
    saldoLabel_ = new QLabel(QStringLiteral("Входящий остаток по расчетному счету"), exportGb_);
    saldoLabel_->setObjectName(QStringLiteral("lblSaldoQuery"));
    // The field starts at "0"; its leave check calls back into the dialog, which owns the widget
    // and so outlives it.
    auto* saldo = new BalanceLineEdit(QStringLiteral("0"), exportGb_);
    saldo->setObjectName(QStringLiteral("edSaldoQuery"));
    saldo->setAlignment(Qt::AlignRight);
    saldo->setMaximumWidth(150);
    saldo->left = [this] { checkBalance(); };
    saldo_ = saldo;
    saldoLabel_->setBuddy(saldo_);
    auto* exportLabel = new QLabel(QStringLiteral("Файл экспорта в 1С:"), exportGb_);
    exportName_ = fileNameEdit(exportGb_, "ExportFilenameEdt");
    exportLabel->setBuddy(exportName_);
    exportPick_ = browseButton(exportGb_, "ExportFilenameBtn", kEx1CExportDialogTitle);
    exportBtn_ =
        actionButton(exportGb_, "ExportBitBtn", "Выгрузить", "Выгрузить документы из Ларвита в 1С");

    auto* period = new QHBoxLayout;
    period->setSpacing(8);
    period->addWidget(startLabel);
    period->addWidget(start_);
    period->addSpacing(8);
    period->addWidget(stopLabel);
    period->addWidget(stop_);
    period->addStretch(1);
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(16);
    boxes->addWidget(credit_);
    boxes->addWidget(debet_);
    boxes->addStretch(1);
    auto* saldoRow = new QHBoxLayout;
    saldoRow->addWidget(saldoLabel_);
    saldoRow->addWidget(saldo_);
    saldoRow->addStretch(1);
    auto* exportRow = new QHBoxLayout;
    exportRow->setSpacing(4);
    exportRow->addWidget(exportName_, 1);
    exportRow->addWidget(exportPick_);
    auto* exportLayout = new QVBoxLayout(exportGb_);
    exportLayout->setSpacing(6);
    exportLayout->addLayout(period);
    exportLayout->addLayout(boxes);
    exportLayout->addLayout(saldoRow);
    exportLayout->addWidget(exportLabel);
    exportLayout->addLayout(exportRow);
    exportLayout->addWidget(exportBtn_, 0, Qt::AlignRight);

    cancelBtn_ = new QPushButton(QStringLiteral("&Закрыть"), this);
    cancelBtn_->setObjectName(QStringLiteral("CancelBitBtn"));
    cancelBtn_->setAutoDefault(false);
    cancelBtn_->setMinimumWidth(110);

    auto* service = new QGridLayout;
    service->addWidget(schetLabel_, 0, 0);
    service->addWidget(schet_, 0, 1);
    service->addWidget(pathDbLabel_, 1, 0);
    service->addWidget(pathDb_, 1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cancelBtn_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    // Fixed: the window is as large as its controls and follows them when the service view or
    // the balance field shows.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(importGb_);
    layout->addWidget(exportGb_);
    layout->addLayout(service);
    layout->addLayout(bottom);

    connect(importPick_, &QToolButton::clicked, this,
            [this] { pick(importName_, kEx1CImportDialogTitle, false); });
    connect(exportPick_, &QToolButton::clicked, this,
            [this] { pick(exportName_, kEx1CExportDialogTitle, true); });
    connect(importBtn_, &QPushButton::clicked, this, &TfrmEx1C::ImportBitBtnClick);
    connect(exportBtn_, &QPushButton::clicked, this, &TfrmEx1C::ExportBitBtnClick);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
}

// Opens the picker at the field's current name without its quotes; the filter text splits on ";;"
// into two filters, and a cancelled picker leaves the field unchanged.
void TfrmEx1C::pick(QLineEdit* edit, const char* title, bool forSaving) {
    const QString start = toQString(ex1c::WithoutQuotes(toStd(edit->text())));
    const QStringList filters = ex1cText(kEx1CFileFilter).split(QStringLiteral(";;"));
    const auto picked = forSaving ? ui::pickSaveFile(this, ex1cText(title), filters, start)
                                  : ui::pickOpenFile(this, ex1cText(title), filters, start);
    if (picked) edit->setText(toQString(picked->path.string()));
}

// The name without its quotes is written back into the field, so the field shows exactly the file
// being loaded, and that form is what is saved when the window closes.
void TfrmEx1C::ImportBitBtnClick() {
    const std::string name = ex1c::WithoutQuotes(toStd(importName_->text()));
    importName_->setText(toQString(name));
    Prompt& prompt = env_.prompt;
    std::optional<ex1c::LoadReport> counts;
    std::string failure;
    try {
        // The wait cursor and the progress window both end with the try block, before any message
        // is shown; an exception other than Error leaves the method with both already restored.
        Ex1CWaitCursor wait;
        Ex1CProgress progress(prompt, "Загрузка из 1С", "Загрузка документов...");
        // The duplicate test always applies: rbAll, its alternative, is never shown.
        counts = env_.load(fs::path(name), toStd(schet_->text()), env_.dok, progress.function());
    } catch (const Error& e) {
        failure = e.what();
    }
    // The cursor is back and the progress gone before anything is said.
    if (counts && !counts->stopReason.empty()) {
        // A nonempty stop reason means the load ended early; the counts so far are still shown,
        // but as an error.
        prompt.error(kEx1CLoadResultCaption, ex1c::LoadResultText(*counts));
    } else if (counts) {
        prompt.info(kEx1CLoadResultCaption, ex1c::LoadResultText(*counts));
    } else {
        prompt.error("Ошибка", failure);
    }
    // Whatever the load came to, the window ends and the list shows what is in the table now.
    listRequested_ = true;
    // The result is Rejected even after a successful load; ShowExchange1C goes by listRequested()
    // instead, and done() saves the file names.
    hide();
    done(QDialog::Rejected);
}

void TfrmEx1C::ExportBitBtnClick() {
    Prompt& prompt = env_.prompt;
    std::string balance = "0.00";
    if (!saldo_->isHidden()) {
        const auto typed = ex1c::OpeningBalanceForExport(toStd(saldo_->text()));
        // An invalid balance runs the leave check, which shows the message and puts the focus
        // back; nothing is written.
        if (!typed) {
            checkBalance();
            return;
        }
        balance = *typed;
    }
    ex1c::ExportRequest request;
    request.file = fs::path(toStd(exportName_->text()));
    request.programDir = env_.programDir;
    // The data root and the account come from the service fields, which the administrator may have
    // changed.
    request.dataRoot = fs::path(toStd(pathDb_->text()));
    request.account = toStd(schet_->text());
    request.start = ui::toDate(start_->date());
    request.end = ui::toDate(stop_->date());
    request.credit = credit_->isChecked();
    request.debit = debet_->isChecked();
    request.openingBalance = balance;
    request.senderTitle = core::kApplicationTitle;
    request.needSrokPlt = env_.needSrokPlt;
    request.now = env_.now();

    std::optional<ex1c::ExportResult> result;
    std::string failure;
    try {
        Ex1CWaitCursor wait;
        Ex1CProgress progress(prompt, "Выгрузка в 1С", "Выгрузка документов...");
        result = env_.exportFile(request, env_.tables, progress.function());
    } catch (const Error& e) {
        failure = e.what();
    }
    if (!result) {
        // The prefix is added only when it is missing, so a message that already begins with it is
        // not doubled.
        if (!failure.starts_with(kEx1CExportFailed)) failure = kEx1CExportFailed + failure;
        prompt.error("Ошибка", failure);
        return;
    }
    // The logic may write to another path than the one typed, for example a bare name placed under
    // the program directory, so the field shows where the file actually went; an empty path leaves
    // the field as it is.
    if (!result->file.empty()) exportName_->setText(toQString(result->file.string()));
    prompt.info(kEx1CExportResultCaption, ex1c::ExportResultText(result->count));
}

bool TfrmEx1C::checkBalance() {
    // The message and setFocus can bring focus events back to the field and so call this again;
    // the flag makes that nested call return true without a second message. A hidden field always
    // passes.
    if (checkingBalance_ || saldo_->isHidden()) return true;
    checkingBalance_ = true;
    const auto balance = ex1c::ParseOpeningBalance(toStd(saldo_->text()));
    if (balance) {
        // An accepted text is rewritten in ShortestAmount's form, so the field shows the value the
        // export will use.
        saldo_->setText(toQString(ex1c::ShortestAmount(*balance)));
    } else {
        env_.prompt.message(
            {PromptIcon::None, "Ошибка", ex1c::kBadOpeningBalance, PromptButton::Ok});
        saldo_->setFocus(Qt::OtherFocusReason);
    }
    checkingBalance_ = false;
    return balance.has_value();
}

void TfrmEx1C::showServiceView() {
    // For anybody but the administrator the keys do nothing; otherwise the fixed-size layout grows
    // the window to fit the shown fields.
    if (!env_.admin) return;
    for (QWidget* w : std::initializer_list<QWidget*>{schetLabel_, schet_, pathDbLabel_, pathDb_})
        w->show();
}

void TfrmEx1C::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Alt+F1 switches the console on Linux and never reaches the window under X or
    // Wayland: Ctrl+Shift+F1, which they leave alone, does the same.
    const auto mods =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    if (event->key() == Qt::Key_F1 && (mods == (Qt::ControlModifier | Qt::AltModifier) ||
                                       mods == (Qt::ControlModifier | Qt::ShiftModifier))) {
        showServiceView();
        event->accept();
        return;
    }
    // Every other key goes to QDialog, where Escape rejects the window and so also reaches done().
    QDialog::keyPressEvent(event);
}

void TfrmEx1C::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The window is centred after the base handler has run, on each show.
    ui::centreOnScreen(this);
}

void TfrmEx1C::FormClose() {
    // The names are written as the fields hold them, under the data root the service field now
    // names; an error is reported rather than thrown, so closing goes on.
    try {
        ex1c::WriteExchangeFileNames(fs::path(toStd(pathDb_->text())),
                                     {toStd(importName_->text()), toStd(exportName_->text())});
    } catch (const Error& e) {
        env_.prompt.error("Ошибка", e.what());
    }
}

void TfrmEx1C::done(int result) {
    // Every way of closing comes here (the button, Escape, the frame's close, a load's end):
    // the names are saved once.
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    QDialog::done(result);
}

int ShowExchange1C(Ex1CEnvironment& env, const std::string& account, const fs::path& dataRoot,
                   QWidget* parent) {
    int result = QDialog::Rejected;
    bool list = false;
    {
        // The form lives in an inner scope, so it is destroyed, with its names already saved,
        // before the list opens; the list opens only when a load asked for it and the callback is
        // set.
        TfrmEx1C form(env, account, dataRoot, parent);
        result = form.exec();
        list = form.listRequested();
    }
    if (list && env.openImportedList) env.openImportedList();
    return result;
}

}  // namespace lv::rubdocs
