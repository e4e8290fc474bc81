/*
 * Builds and runs the DBF import dialog. It has a source path edit that can be filled by the
 * browse button or by a drop, a choice between the first N records and all records, a hidden mode
 * combo, and a field mapping grid in a bottom panel that shows only when the dialog is expanded.
 * The constructor restores the last source and count from the import ini, and the destructor
 * writes them back on every close. fillMapping builds the grid from the field names of both tables
 * and records in filled_ and filledFor_ which typed name the grid belongs to. OK on the collapsed
 * dialog only expands it; a second OK accepts, and request() then reads the widgets.
 */
#include "rubdocs/import/forms/src_table_dlg.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/file_pick.h"
#include "platform/ui/qt_text.h"

namespace lv::rubdocs {

namespace fs = std::filesystem;
using lv::ui::toQString;
using lv::ui::toStd;

namespace {

// Caption of the map button while the mapping panel is hidden; setExpanded swaps it with the
// expanded caption, and the ampersand marks the mnemonic letter.
const QString kCollapsedMapText = QStringLiteral("&Поля >>");
const QString kExpandedMapText = QStringLiteral("<< &Поля");

}  // namespace

TSrcTableDlg::TSrcTableDlg(Prompt& prompt, xbase::DbfTable& destination, fs::path importIni,
                           QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags()),
      prompt_(prompt),
      destination_(destination),
      importIni_(std::move(importIni)),
      srcName_(new QLineEdit),
      browse_(new QToolButton),
      recordCount_(new QGroupBox(QStringLiteral(" &Количество записей для импорта "))),
      firstRecs_(new QRadioButton(QStringLiteral(" &Первые"))),
      allRecs_(new QRadioButton(QStringLiteral(" &Все записи"))),
      recordCnt_(new QSpinBox),
      mode_(new QComboBox),
      ok_(new QPushButton(QStringLiteral("OK"))),
      cancel_(new QPushButton(QStringLiteral("Отмена"))),
      map_(new QPushButton(kCollapsedMapText)),
      bottom_(new QWidget),
      grid_(new QTableWidget(0, 2)) {
    setObjectName(QStringLiteral("SrcTableDlg"));
    setWindowTitle(QStringLiteral("Импорт документов"));
    // Accepting drops lets dragEnterEvent and dropEvent put a dropped local file into the source
    // name.
    setAcceptDrops(true);

    srcName_->setObjectName(QStringLiteral("SrcNameEdit"));
    srcName_->setMinimumWidth(320);
    auto* srcLabel = new QLabel(QStringLiteral("Выберите &таблицу:"));
    srcLabel->setBuddy(srcName_);
    browse_->setText(QStringLiteral("..."));
    auto* srcRow = new QHBoxLayout;
    srcRow->addWidget(srcName_, 1);
    srcRow->addWidget(browse_);

    recordCount_->setObjectName(QStringLiteral("RecordCountBox"));
    firstRecs_->setObjectName(QStringLiteral("FirstRecsBtn"));
    allRecs_->setObjectName(QStringLiteral("AllRecsBtn"));
    allRecs_->setChecked(true);
    recordCnt_->setObjectName(QStringLiteral("RecordCntEdit"));
    // The count takes the whole non-negative int range, and the group separator shows a value like
    // 12345 with the locale's digit grouping.
    recordCnt_->setRange(0, std::numeric_limits<int>::max());
    recordCnt_->setGroupSeparatorShown(true);
    recordCnt_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    auto* counts = new QGridLayout(recordCount_);
    counts->addWidget(firstRecs_, 0, 0);
    counts->addWidget(recordCnt_, 0, 1);
    counts->addWidget(new QLabel(QStringLiteral("записей")), 0, 2);
    counts->addWidget(allRecs_, 1, 0, 1, 3);

    mode_->setObjectName(QStringLiteral("ModeCombo"));
    mode_->addItems(
        {QStringLiteral("Append"), QStringLiteral("Update"), QStringLiteral("AppendUpdate")});
    mode_->setCurrentIndex(0);
    // The mode combo stays hidden, so request() reports index 0 ("Append") unless code changes it
    // through ModeCombo().
    mode_->hide();

    ok_->setObjectName(QStringLiteral("OkBtn"));
    ok_->setDefault(true);
    cancel_->setObjectName(QStringLiteral("CancelBtn"));
    map_->setObjectName(QStringLiteral("MapBtn"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addWidget(map_);
    buttons->addStretch();

    auto* top = new QGridLayout;
    top->addWidget(srcLabel, 0, 0);
    top->addLayout(srcRow, 1, 0);
    top->addWidget(recordCount_, 2, 0);
    top->addWidget(mode_, 3, 0);
    // The button column spans all four rows of the left-hand layout.
    top->addLayout(buttons, 0, 1, 4, 1);

    bottom_->setObjectName(QStringLiteral("BottomPanel"));
    grid_->setObjectName(QStringLiteral("MapGrid"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("Источник"), QStringLiteral("Приемник")});
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid_->verticalHeader()->hide();
    grid_->setMinimumHeight(220);
    auto* gridLabel = new QLabel(QStringLiteral("&Сопоставление полей:"));
    gridLabel->setBuddy(grid_);
    auto* bottom = new QVBoxLayout(bottom_);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(gridLabel);
    bottom->addWidget(grid_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(bottom_);
    // A fixed size constraint resizes the dialog to its layout's size hint, so showing or hiding
    // the bottom panel grows or shrinks the window.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(srcName_, &QLineEdit::textChanged, this, [this] { SrcNameEditChange(); });
    connect(browse_, &QToolButton::clicked, this, [this] { chooseFile(); });
    connect(firstRecs_, &QRadioButton::clicked, this, [this] { AllRecsBtnClick(); });
    connect(allRecs_, &QRadioButton::clicked, this, [this] { AllRecsBtnClick(); });
    connect(map_, &QPushButton::clicked, this, [this] { MapBtnClick(); });
    connect(ok_, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate: the last source and count, collapsed.
    const ImportSettings settings = ImportSettings::read(importIni_);
    // Setting the text can already fire textChanged; the explicit calls below bring the panel, the
    // count's enabled state and the buttons in line in any case.
    srcName_->setText(toQString(settings.fileName));
    recordCnt_->setValue(settings.noRecs);
    setExpanded(false);
    // The dialog is not visible yet, so this only sets whether the count is enabled and moves no
    // focus.
    AllRecsBtnClick();
    SrcNameEditChange();
}

TSrcTableDlg::~TSrcTableDlg() {
    // FormDestroy: the source and the count are kept for the next import, also after Cancel.
    try {
        // The values are whatever the widgets hold at destruction, so a cleared name is saved as
        // an empty file name.
        ImportSettings{toStd(srcName_->text()), recordCnt_->value()}.write(importIni_);
    } catch (const Error&) {  // a destructor: a settings file that cannot be written is let be
    }
}

std::string TSrcTableDlg::chosenFile() const {
    // The callers treat an empty result as "no such file on disk"; case-insensitive lookup lets
    // "plat.DBF" find Plat.dbf.
    return xbase::findFileNoCase(toStd(srcName_->text()));
}

void TSrcTableDlg::SrcNameEditChange() {
    // OK needs only a non-empty name; the map button also needs the file to exist, except when
    // already expanded, so that the panel can always be collapsed.
    ok_->setEnabled(!srcName_->text().isEmpty());
    map_->setEnabled(expanded_ || !chosenFile().empty());
}

void TSrcTableDlg::AllRecsBtnClick() {
    const bool first = firstRecs_->isChecked();
    recordCnt_->setEnabled(first);
    // Focus moves only when "first N" is picked on a visible dialog: to the name if it is empty,
    // otherwise to the count.
    if (!first || !isVisible()) return;
    if (srcName_->text().isEmpty()) {
        srcName_->setFocus();
    } else {
        recordCnt_->setFocus();
    }
}

void TSrcTableDlg::setExpanded(bool on) {
    expanded_ = on;
    map_->setText(on ? kExpandedMapText : kCollapsedMapText);
    bottom_->setVisible(on);
    // The grid is disabled while hidden; SrcNameEditChange is rerun because the map button's state
    // depends on expanded_.
    grid_->setEnabled(on);
    SrcNameEditChange();
}

// Returns false after reporting through prompt_ when the destination file is missing or reading
// field names throws. The refill check compares the raw typed text, not the resolved path, so
// retyping the same name keeps the user's edited choices.
bool TSrcTableDlg::fillMapping() {
    const std::string chosen = toStd(srcName_->text());
    if (!MappingNeedsRefill(filled_, filledFor_, chosen)) return true;
    const std::string destinationFile = xbase::findFileNoCase(destination_.path());
    if (destinationFile.empty()) {
        prompt_.error(kErrorCaption, kMissingDestinationText + destination_.path());
        return false;
    }
    std::vector<MappingRow> rows;
    std::vector<std::string> choices;
    try {
        choices = TableFieldNames(destinationFile);
        // Both field lists are read before the grid is touched, so a failure leaves the previous
        // grid as it was.
        rows = MappingRowsFor(TableFieldNames(chosenFile()), choices);
    } catch (const Error& e) {
        prompt_.error(kErrorCaption, e.what());
        return false;
    }
    // Dropping to zero rows first discards the old items and combo widgets before the grid is
    // sized for the new rows.
    grid_->setRowCount(0);
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const MappingRow& row = rows[static_cast<std::size_t>(r)];
        auto* source = new QTableWidgetItem(toQString(row.source));
        source->setFlags(source->flags() & ~Qt::ItemIsEditable);
        grid_->setItem(r, 0, source);
        // The blank destination shows trimmed, as an empty choice.
        auto* destination = new QComboBox;
        // The empty first item stands for "no destination". findText with MatchFixedString ignores
        // letter case; a name not among the choices gives -1, which leaves no item selected.
        destination->addItem(QString());
        for (const std::string& c : choices) destination->addItem(toQString(c));
        destination->setCurrentIndex(destination->findText(
            toQString(trimmed(row.destination, Blanks::SpaceTab)), Qt::MatchFixedString));
        grid_->setCellWidget(r, 1, destination);
    }
    filled_ = true;
    filledFor_ = chosen;
    return true;
}

// An empty or absent choice becomes a single space, the blank form passed on to MappingLines; in
// the form test the NAME row without a destination yields no mapping line.
std::vector<MappingRow> TSrcTableDlg::gridRows() const {
    std::vector<MappingRow> rows;
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const auto* destination = qobject_cast<QComboBox*>(grid_->cellWidget(r, 1));
        std::string to = destination ? toStd(destination->currentText()) : std::string();
        if (to.empty()) to.assign(1, ' ');
        rows.push_back({toStd(grid_->item(r, 0)->text()), to});
    }
    return rows;
}

void TSrcTableDlg::MapBtnClick() {
    if (!expanded_) {
        if (!fillMapping()) return;
        setExpanded(true);
    } else {
        // Collapsing keeps the grid and filled_, so expanding again for the same name does not
        // rebuild it.
        setExpanded(false);
    }
}

void TSrcTableDlg::OkBtnClick() {
    // A missing source is reported and the dialog stays as it is, collapsed or not.
    if (chosenFile().empty()) {
        prompt_.error(kErrorCaption, missingSourceText(toStd(srcName_->text())));
        return;
    }
    // On the collapsed dialog a successful fill expands it and beeps, but never accepts.
    if (!expanded_) {
        if (fillMapping()) {
            setExpanded(true);
            prompt_.beep();
        }
        return;
    }
    if (!fillMapping()) return;  // the name was changed while expanded
    accept();
}

ImportRequest TSrcTableDlg::request() const {
    ImportRequest r;
    r.sourceFile = chosenFile();
    // A record count of 0 in the request means all records.
    r.recCount = allRecs_->isChecked() ? 0 : recordCnt_->value();
    r.mode = mode_->currentIndex();
    // When the grid was never filled, mappings stay empty.
    if (filled_) r.mappings = MappingLines(gridRows());
    return r;
}

void TSrcTableDlg::chooseFile() {
    const auto picked = ui::pickOpenFile(
        this, QStringLiteral("Выбор файлов"),
        QString::fromUtf8(kSourceFileFilter).split(QStringLiteral(";;")), srcName_->text());
    if (picked)
        srcName_->setText(QFile::decodeName(QByteArray::fromStdString(picked->path.string())));
}

void TSrcTableDlg::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry URLs are accepted.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TSrcTableDlg::dropEvent(QDropEvent* event) {
    // The first local file wins; when the drop holds none, the event is left unaccepted.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            srcName_->setText(url.toLocalFile());
            event->acceptProposedAction();
            return;
        }
    }
}

bool ExecuteImportDialog(QWidget* parent, Prompt& prompt, xbase::DbfTable& destination,
                         const fs::path& importIni, ImportRequest& request) {
    // The dialog lives on the stack, so its destructor saves the settings after exec whichever way
    // it closed; on Cancel `request` is left untouched.
    TSrcTableDlg dialog(prompt, destination, importIni, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    request = dialog.request();
    return true;
}

}  // namespace lv::rubdocs
