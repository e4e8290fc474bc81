/*
 * Shows a prepared report in a dialog: one page at a time as a pixmap inside a scroll area, with a
 * toolbar for printing, page setup, PDF saving, zoom and page moves. The constructor prepares the
 * report and builds the widgets, then calls refresh. refresh clamps page_ and syncs the page spin
 * box, then render draws the page at 96 dpi times the zoom, and updateControls enables the arrow
 * actions. Whenever the page spin box value is set in code, its signals are blocked, so it does
 * not call showPage back. pageSetup writes a changed paper size into the Report and prepares it
 * again.
 */
#include "platform/report/report_preview.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/base/error.h"
#include "platform/report/report.h"
#include "platform/report/report_painter.h"
#include "platform/ui/file_pick.h"

namespace lv::report {

namespace {

constexpr double kScreenDpi = 96;
constexpr double kZooms[] = {0.5, 0.75, 1.0, 1.5, 2.0};
// Equals the number of kZooms entries, which is the index of the fit-width item appended after
// them.
constexpr int kFitWidthIndex = 5;

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

ReportPreview::ReportPreview(Report& report, PrintSettings& settings, QWidget* parent)
    : QDialog(parent), report_(report), settings_(settings), prepared_(report.prepare()) {
    setWindowTitle(QStringLiteral("Предварительный просмотр") +
                   (prepared_.title.empty() ? QString() : " - " + text(prepared_.title)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* st = style();
    auto* print =
        bar->addAction(QIcon::fromTheme(QStringLiteral("document-print"),
                                        st->standardIcon(QStyle::SP_FileDialogDetailedView)),
                       QStringLiteral("Печать"), this, &ReportPreview::printReport);
    print->setShortcut(QKeySequence::Print);
    print->setToolTip(QStringLiteral("Печать (Ctrl+P)"));
    bar->addAction(QStringLiteral("Параметры страницы"), this, &ReportPreview::pageSetup);
    bar->addAction(st->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Сохранить в PDF"),
                   this, &ReportPreview::askSavePdf);
    bar->addSeparator();
    zoomBox_ = new QComboBox(bar);
    // Each label is the factor as a whole percent; for example, 0.75 gives "75%".
    for (double z : kZooms) zoomBox_->addItem(QString::number(static_cast<int>(z * 100)) + '%');
    zoomBox_->addItem(QStringLiteral("По ширине"));
    // Index 2 is the 1.0 entry, which matches the default zoom_.
    zoomBox_->setCurrentIndex(2);
    zoomBox_->setToolTip(QStringLiteral("Масштаб"));
    connect(zoomBox_, &QComboBox::activated, this, &ReportPreview::zoomChosen);
    bar->addWidget(zoomBox_);
    bar->addSeparator();
    first_ = bar->addAction(st->standardIcon(QStyle::SP_MediaSkipBackward), QString(), this,
                            [this] { showPage(0); });
    first_->setToolTip(QStringLiteral("Первая страница"));
    prev_ = bar->addAction(st->standardIcon(QStyle::SP_MediaSeekBackward), QString(), this,
                           [this] { showPage(page_ - 1); });
    prev_->setToolTip(QStringLiteral("Предыдущая страница (PgUp)"));
    prev_->setShortcut(Qt::Key_PageUp);
    pageBox_ = new QSpinBox(bar);
    pageBox_->setToolTip(QStringLiteral("Номер страницы"));
    // The spin box counts from 1 and showPage from 0, so a value of 3 shows page index 2.
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int v) { showPage(v - 1); });
    bar->addWidget(pageBox_);
    ofPages_ = new QLabel(bar);
    bar->addWidget(ofPages_);
    next_ = bar->addAction(st->standardIcon(QStyle::SP_MediaSeekForward), QString(), this,
                           [this] { showPage(page_ + 1); });
    next_->setToolTip(QStringLiteral("Следующая страница (PgDn)"));
    next_->setShortcut(Qt::Key_PageDown);
    last_ = bar->addAction(st->standardIcon(QStyle::SP_MediaSkipForward), QString(), this,
                           [this] { showPage(pageCount() - 1); });
    last_->setToolTip(QStringLiteral("Последняя страница"));
    bar->addSeparator();
    auto* close = bar->addAction(st->standardIcon(QStyle::SP_DialogCloseButton),
                                 QStringLiteral("Закрыть"), this, &QDialog::reject);
    close->setToolTip(QStringLiteral("Закрыть (Esc)"));
    layout->addWidget(bar);

    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    view_ = new QLabel;
    view_->setAlignment(Qt::AlignCenter);
    scroll_->setWidget(view_);
    layout->addWidget(scroll_, 1);

    resize(900, 760);
    refresh();
}

void ReportPreview::refresh() {
    // Keeps page_ valid after the page count changes; with no pages it becomes 0.
    page_ = std::clamp(page_, 0, std::max(0, pageCount() - 1));
    pageBox_->blockSignals(true);
    // With no pages the range is 0..1 and the value is 1, so the spin box still has a legal value.
    pageBox_->setRange(pageCount() > 0 ? 1 : 0, std::max(1, pageCount()));
    pageBox_->setValue(page_ + 1);
    pageBox_->blockSignals(false);
    ofPages_->setText(QStringLiteral(" из %1 ").arg(pageCount()));
    render();
}

void ReportPreview::showPage(int page) {
    // Out-of-range or unchanged pages only refresh the arrow states; for example, "first" on page
    // 0 renders nothing.
    if (page < 0 || page >= pageCount() || page == page_) {
        updateControls();
        return;
    }
    page_ = page;
    pageBox_->blockSignals(true);
    pageBox_->setValue(page_ + 1);
    pageBox_->blockSignals(false);
    render();
    // Each newly shown page starts scrolled to its top.
    scroll_->verticalScrollBar()->setValue(0);
}

void ReportPreview::setZoom(double zoom) {
    fitWidth_ = false;
    // Clamps the zoom to 0.1..8 and leaves fit-width mode.
    zoom_ = std::clamp(zoom, 0.1, 8.0);
    render();
}

void ReportPreview::zoomChosen(int index) {
    if (index == kFitWidthIndex) {
        fitWidth_ = true;
        // Fits the page width into the viewport less 24 px. For example, A4's 210 mm is about
        // 793.7 px at 96 dpi, so an 818 px viewport gives 794 / 793.7, a zoom of about 1.0.
        const double avail = scroll_->viewport()->width() - 24;
        zoom_ = std::max(0.1, avail / (prepared_.page.width / 25.4 * kScreenDpi));
        render();
        return;
    }
    if (index >= 0 && index < kFitWidthIndex) setZoom(kZooms[index]);
}

void ReportPreview::render() {
    // The image is drawn in device pixels, and the pixmap's ratio brings it back to logical size.
    // For example, at ratio 2 and zoom 1, A4 renders about 1587 px wide and shows about 794
    // logical px wide.
    const QImage img = renderPage(prepared_, page_, kScreenDpi * zoom_ * devicePixelRatioF());
    QPixmap pm = QPixmap::fromImage(img);
    pm.setDevicePixelRatio(devicePixelRatioF());
    view_->setPixmap(pm);
    // Sizing the label to the pixmap's logical size gives the scroll area its scroll range.
    view_->resize(pm.deviceIndependentSize().toSize());
    updateControls();
}

void ReportPreview::updateControls() {
    first_->setEnabled(page_ > 0);
    prev_->setEnabled(page_ > 0);
    next_->setEnabled(page_ + 1 < pageCount());
    last_->setEnabled(page_ + 1 < pageCount());
}

void ReportPreview::printReport() {
    if (pageCount() == 0) return;
    // Prints nothing when ask returns false. A failure to print is shown in a message box and does
    // not leave the slot.
    if (!settings_.ask(this, pageCount(), true)) return;
    try {
        printPages(prepared_, settings_.printer(), settings_.fromPage(), settings_.toPage());
    } catch (const Error& e) {
        QMessageBox::critical(this, QStringLiteral("Ошибка"), QString::fromUtf8(e.what()));
    }
}

void ReportPreview::pageSetup() {
    QPrinter& printer = settings_.printer();
    // Sets the printer to the template's paper first, so the dialog opens on it.
    printer.setPageLayout(pageLayout(prepared_.page));
    QPageSetupDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Параметры страницы"));
    if (dialog.exec() != QDialog::Accepted) return;
    const QPageLayout chosen = printer.pageLayout();
    PageSetup page = report_.reportTemplate().page;
    const QSizeF size = chosen.pageSize().size(QPageSize::Millimeter);
    page.landscape = chosen.orientation() == QPageLayout::Landscape;
    // The dialog's page size is upright, so landscape swaps it to the lying width and height; for
    // example, A4 landscape gives 297 x 210.
    page.width = page.landscape ? size.height() : size.width();
    page.height = page.landscape ? size.width() : size.height();
    const QMarginsF m = chosen.margins(QPageLayout::Millimeter);
    // Margins are taken only when at least one is positive; all-zero margins keep the template's
    // own margins.
    if (m.left() > 0 || m.top() > 0 || m.right() > 0 || m.bottom() > 0) {
        page.left = m.left();
        page.top = m.top();
        page.right = m.right();
        page.bottom = m.bottom();
    }
    report_.setPageSetup(page);
    try {
        // If preparing fails, a message is shown and prepared_ keeps the old pages. refresh then
        // re-clamps page_ to the page count.
        prepared_ = report_.prepare();
    } catch (const Error& e) {
        QMessageBox::critical(this, QStringLiteral("Ошибка"), QString::fromUtf8(e.what()));
    }
    refresh();
}

void ReportPreview::askSavePdf() {
    // Offers the report title, or a fixed default name when the title is empty, plus ".pdf".
    QString name = text(prepared_.title.empty() ? std::string("Отчет") : prepared_.title);
    const auto picked =
        lv::ui::pickSaveFile(this, QStringLiteral("Сохранить в PDF"),
                             {QStringLiteral("Документы PDF (*.pdf)")}, name + ".pdf");
    // Writes the file only when a path was picked.
    if (picked) savePdf(QString::fromStdString(picked->path.string()));
}

bool ReportPreview::savePdf(const QString& path) {
    try {
        writePdf(prepared_, path.toStdString());
        return true;
    } catch (const Error& e) {
        QMessageBox::critical(this, QStringLiteral("Ошибка"), QString::fromUtf8(e.what()));
        return false;
    }
}

}  // namespace lv::report
