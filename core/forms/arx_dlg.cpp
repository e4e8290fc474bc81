/*
 * Runs a two-page restore dialog. The first page lists the backup archives found in a folder; the
 * second lists the components of the chosen archive, each with a check box. Editing the folder
 * field relists the archives through listBackups. The next button, Enter or a double-click on a
 * row reads the components with readComponents and switches pages, and the previous button goes
 * back. Prev, Next and OK are enabled to match the page. Components are reread only when a
 * different archive is chosen, so check marks survive going back and forth over the same archive.
 * chosen copies them with the grid's check states, and showArxDlg returns that on OK.
 */
#include "core/forms/arx_dlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/base/error.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/file_pick.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_position.h"

namespace lv::core {

namespace fs = std::filesystem;

namespace {

const QString kChooseArchive = QStringLiteral("Выберите архивный файл");
const QString kChooseComponents =
    QStringLiteral("Укажите необходимые компоненты для восстановления");

QTableWidget* makeGrid(const QString& name, const QStringList& titles) {
    // Starts with no rows and one column per title given.
    auto* grid = new QTableWidget(0, static_cast<int>(titles.size()));
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels(titles);
    // Read-only grids that select one whole row at a time, with no row numbers and 22-pixel rows.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->horizontalHeader()->setHighlightSections(false);
    return grid;
}

QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Enabled and selectable, but neither editable nor checkable.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

QString sizeText(std::uint64_t bytes) {
    // Groups the digits of the byte count as the Russian locale does.
    return QLocale(QLocale::Russian).toString(static_cast<qulonglong>(bytes));
}

}  // namespace

TArxDlg::TArxDlg(const DirectoryLayout& layout, Prompt& prompt, QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags()),
      layout_(layout),
      prompt_(prompt),
      pageLabel_(new QLabel(kChooseArchive)),
      pages_(new QStackedWidget),
      directory_(new QLineEdit),
      browse_(new QToolButton),
      archives_(makeGrid(QStringLiteral("ArxRxDBGrid"),
                         {QStringLiteral("Архив за"), QStringLiteral("Файл")})),
      components_(makeGrid(QStringLiteral("DBCtrlGrid1"),
                           {QString(), QStringLiteral("Описание"), QStringLiteral("Файл"),
                            QStringLiteral("Дата"), QStringLiteral("Размер")})),
      prev_(new QPushButton(QStringLiteral("< Назад"))),
      next_(new QPushButton(QStringLiteral("Вперед >"))),
      ok_(new QPushButton(QStringLiteral("OK"))),
      cancel_(new QPushButton(QStringLiteral("Отмена"))) {
    setObjectName(QStringLiteral("ArxDlg"));
    setWindowTitle(QStringLiteral("Восстановление информации"));
    resize(780, 440);

    QFont bold = pageLabel_->font();
    bold.setBold(true);
    pageLabel_->setFont(bold);
    pageLabel_->setObjectName(QStringLiteral("PageLabel"));

    directory_->setObjectName(QStringLiteral("DirectoryEdit"));
    browse_->setText(QStringLiteral("..."));
    browse_->setToolTip(QStringLiteral("Выбрать папку"));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("Папка:")));
    folderRow->addWidget(directory_, 1);
    folderRow->addWidget(browse_);

    archives_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    archives_->horizontalHeader()->setStretchLastSection(true);
    // First page: the folder row above the archive list.
    auto* first = new QWidget;
    auto* firstLayout = new QVBoxLayout(first);
    firstLayout->setContentsMargins(0, 0, 0, 0);
    firstLayout->addLayout(folderRow);
    firstLayout->addWidget(archives_, 1);

    // Component columns: the check box, the description stretched, then the file, date and size
    // sized to their content.
    components_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    components_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int c = 2; c <= 4; ++c) {
        components_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    pages_->addWidget(first);
    pages_->addWidget(components_);

    prev_->setObjectName(QStringLiteral("btnPrev"));
    next_->setObjectName(QStringLiteral("btnNext"));
    ok_->setObjectName(QStringLiteral("OKBtn"));
    cancel_->setObjectName(QStringLiteral("CancelBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {prev_, next_, ok_, cancel_}) {
        b->setMinimumWidth(88);
        // No button becomes default through focus, so Enter does not press whichever button has
        // focus. OK is made default only on the components page.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    auto* layoutBox = new QVBoxLayout(this);
    layoutBox->setContentsMargins(12, 12, 12, 10);
    layoutBox->addWidget(pageLabel_);
    layoutBox->addWidget(pages_, 1);
    layoutBox->addLayout(buttons);

    connect(directory_, &QLineEdit::textChanged, this, &TArxDlg::DirectoryEditChange);
    connect(browse_, &QToolButton::clicked, this, &TArxDlg::chooseFolder);
    connect(next_, &QPushButton::clicked, this, &TArxDlg::btnNextClick);
    connect(prev_, &QPushButton::clicked, this, &TArxDlg::btnPrevClick);
    // Goes on only while next is enabled, that is on the first page with a real listing.
    connect(archives_, &QTableWidget::cellDoubleClicked, this, [this] {
        if (next_->isEnabled()) btnNextClick();
    });
    // The keys of the first page: Enter on the list goes on as "Вперед" does, and Tab leaves
    // the lists for the next control instead of walking their cells.
    archives_->installEventFilter(this);
    archives_->setTabKeyNavigation(false);
    components_->setTabKeyNavigation(false);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    prev_->setEnabled(false);
    ok_->setEnabled(false);
    // An empty folder field means the data root, shown there.
    fs::path root = layout_.dataRoot;
    // setText fires textChanged, and so DirectoryEditChange, when the text differs from the empty
    // start.
    directory_->setText(lv::ui::toQString(root.lexically_normal().string()));
    // Drops a trailing slash unless the text is just "/": "/data/" becomes "/data".
    if (directory_->text().endsWith(QLatin1Char('/')) && directory_->text().size() > 1) {
        directory_->setText(directory_->text().chopped(1));
    }
    // Called directly as well, because an empty data root leaves the text unchanged and no signal
    // fires.
    DirectoryEditChange();
}

TArxDlg::~TArxDlg() = default;

bool TArxDlg::onComponentsPage() const {
    return pages_->currentIndex() == 1;
}

void TArxDlg::DirectoryEditChange() {
    // Relisted on every change of the text, each keystroke included.
    listing_ = listBackups(fs::path(directory_->text().toStdString()));
    archives_->setRowCount(0);
    // With no backups a single placeholder row holds the notice. Next stays disabled so that row
    // cannot be chosen.
    if (listing_.empty()) {
        archives_->setRowCount(1);
        archives_->setItem(0, 0, cell(QString()));
        archives_->setItem(0, 1, cell(QString::fromUtf8(kNoBackupsText)));
    } else {
        archives_->setRowCount(static_cast<int>(listing_.size()));
        for (int r = 0; r < archives_->rowCount(); ++r) {
            const BackupListing& b = listing_[static_cast<std::size_t>(r)];
            archives_->setItem(r, 0, cell(lv::ui::toQString(b.Data.toDots())));
            archives_->setItem(r, 1, cell(lv::ui::toQString(b.ArxivFile.string())));
        }
    }
    // The first row is selected, so next acts on it without a click.
    archives_->selectRow(0);
    // On the components page next stays disabled whatever the folder holds.
    if (!onComponentsPage()) next_->setEnabled(!listing_.empty());
}

void TArxDlg::chooseFolder() {
    const auto dir = lv::ui::pickFolder(this, QStringLiteral("Выберите папку"), directory_->text());
    if (dir) directory_->setText(lv::ui::toQString(dir->string()));
}

bool TArxDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == archives_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter is consumed even while next is disabled, so it never reaches the dialog.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (next_->isEnabled()) btnNextClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TArxDlg::btnNextClick() {
    const int row = archives_->currentRow();
    // Guards against the placeholder row and against no row being selected.
    if (listing_.empty() || row < 0 || row >= static_cast<int>(listing_.size())) return;
    const fs::path archive = listing_[static_cast<std::size_t>(row)].ArxivFile;
    // Components are read only for a new archive; coming back to the same one keeps the grid and
    // its check marks.
    if (archive != readArchive_) {
        try {
            comps_ = readComponents(archive, layout_);
        } catch (const Error& e) {
            prompt_.error("Ошибка", e.what());
            return;
        }
        // Recorded only after a successful read, so an archive that failed is read again next
        // time.
        readArchive_ = archive;
        fillComponents();
    }
    pages_->setCurrentIndex(1);
    pageLabel_->setText(kChooseComponents);
    prev_->setEnabled(true);
    ok_->setEnabled(true);
    next_->setEnabled(false);
    // OK becomes the default button, so Enter on this page accepts.
    ok_->setDefault(true);
}

void TArxDlg::btnPrevClick() {
    pages_->setCurrentIndex(0);
    pageLabel_->setText(kChooseArchive);
    prev_->setEnabled(false);
    ok_->setEnabled(false);
    next_->setEnabled(!listing_.empty());
}

void TArxDlg::fillComponents() {
    components_->setRowCount(static_cast<int>(comps_.size()));
    for (int r = 0; r < components_->rowCount(); ++r) {
        const RestoreComponent& c = comps_[static_cast<std::size_t>(r)];
        auto* check = new QTableWidgetItem;
        // Restorable components get a check box preset from Checked. The rest show why they are
        // skipped, greyed out, with the entry name and reason as a tooltip and a check box that
        // cannot be changed.
        if (c.restorable()) {
            check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            check->setCheckState(c.Checked ? Qt::Checked : Qt::Unchecked);
            components_->setItem(r, 1, cell(lv::ui::toQString(c.NOTE)));
            components_->setItem(r, 2, cell(lv::ui::toQString(c.FileName)));
        } else {
            check->setFlags(Qt::NoItemFlags);
            check->setCheckState(Qt::Unchecked);
            components_->setItem(r, 1, cell(lv::ui::toQString(c.skipReason)));
            components_->setItem(r, 2, cell(lv::ui::toQString(c.entryName)));
            for (int col : {1, 2}) {
                components_->item(r, col)->setForeground(Qt::gray);
                components_->item(r, col)->setToolTip(
                    lv::ui::toQString(c.entryName + ": " + c.skipReason));
            }
        }
        components_->setItem(r, 0, check);
        components_->setItem(r, 3, cell(lv::ui::toQString(c.FileDate.format())));
        auto* size = cell(sizeText(c.FileSize));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        components_->setItem(r, 4, size);
    }
}

RestoreChoice TArxDlg::chosen() const {
    // Starts from a copy of comps_, so the grid's state is not written back into the dialog.
    RestoreChoice choice{readArchive_, comps_};
    for (std::size_t r = 0; r < choice.components.size(); ++r) {
        const QTableWidgetItem* check = components_->item(static_cast<int>(r), 0);
        RestoreComponent& c = choice.components[r];
        // A component counts as chosen only if it is restorable and its box is checked; a missing
        // item counts as unchecked.
        c.Checked = c.restorable() && check != nullptr && check->checkState() == Qt::Checked;
    }
    return choice;
}

void TArxDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred at each showing, after the base class has shown it.
    lv::ui::centreOnScreen(this);
}

std::optional<RestoreChoice> showArxDlg(QWidget* parent, const DirectoryLayout& layout,
                                        Prompt& prompt) {
    TArxDlg dlg(layout, prompt, parent);
    // nullopt on cancel or close. Otherwise the result is the archive read last, with its
    // components and their check marks.
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.chosen();
}

}  // namespace lv::core
