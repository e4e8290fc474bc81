/*
 * Implements the dialog that lists the bank's text documents from the archive in the document
 * folder and shows the one selected. Opening the dialog reads the list through the caller's
 * filter, sorts it newest first and fills the one-column grid. A change of current row loads that
 * document: the top label gets its kind and seal state, and the viewer gets its text. shown_ holds
 * the text on screen, and both the encoding button and printing work from it. current_ and
 * convertNext_ let the encoding button alternate between a converted view and the stored one.
 */
#include "exchange/forms/text_docs_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "exchange/reception/reception.h"
#include "platform/base/date.h"
#include "platform/base/error.h"
#include "platform/base/rtf.h"
#include "platform/base/text.h"
#include "platform/report/report.h"

namespace lv::exchange {

namespace fs = std::filesystem;

namespace {

// QString::fromStdString reads the bytes as UTF-8, so every string handed here must already be
// UTF-8.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

TfrmTextDocs::TfrmTextDocs(TextDocsPlaces places, core::TextDocumentPrint& print, QWidget* parent)
    : QDialog(parent), places_(std::move(places)), textPrint_(print) {
    setObjectName("TfrmTextDocs");
    setWindowTitle(q("Текстовые документы из банка"));
    auto* top = new QHBoxLayout;
    panel_ = new QLabel(this);
    panel_->setObjectName("Panel1");
    panel_->setTextFormat(Qt::RichText);
    QFont bold = panel_->font();
    bold.setBold(true);
    panel_->setFont(bold);
    ansi_ = new QPushButton(q("Кодировка"), this);
    ansi_->setObjectName("btnAnsi");
    print_ = new QPushButton(q("Печать"), this);
    print_->setObjectName("PrintBtn");
    print_->setToolTip(q("Печать (F5)"));
    close_ = new QPushButton(q("Закрыть"), this);
    close_->setObjectName("btClose");
    close_->setToolTip(q("Закрыть окно (Alt + F4)"));
    top->addWidget(panel_, 1);
    top->addWidget(ansi_);
    top->addWidget(print_);
    top->addWidget(close_);

    grid_ = new QTableWidget(this);
    grid_->setObjectName("StringGrid");
    grid_->setColumnCount(1);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->setVisible(false);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->setFixedWidth(170);

    text_ = new QTextEdit(this);
    text_->setObjectName("RxRichEdit");
    text_->setReadOnly(true);
    text_->setLineWrapMode(QTextEdit::NoWrap);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* body = new QHBoxLayout;
    body->addWidget(grid_);
    body->addWidget(text_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);
    resize(900, 600);

    // Any change of current cell loads that row's document, whether it comes from the mouse, the
    // keyboard or setCurrentCell. fillGrid blocks these signals and calls selectRow itself.
    connect(grid_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { selectRow(row); });
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int) { toggleSort(); });
    connect(ansi_, &QPushButton::clicked, this, [this] { btnAnsiClick(); });
    connect(print_, &QPushButton::clicked, this, [this] { PrintBtnClick(); });
    connect(close_, &QPushButton::clicked, this, [this] { reject(); });
}

// FormShow runs after the base handling, so the list is reread each time the dialog is shown and
// picks up any filter set since.
void TfrmTextDocs::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

// Drops the list, the grid rows and the viewer text, so a later show starts from nothing.
void TfrmTextDocs::closeEvent(QCloseEvent* e) {
    names_.clear();
    grid_->setRowCount(0);
    text_->clear();
    QDialog::closeEvent(e);
}

void TfrmTextDocs::keyPressEvent(QKeyEvent* e) {
    // F5 prints only while the print button is visible; every other key goes to QDialog.
    if (e->key() == Qt::Key_F5 && print_->isVisible()) {
        PrintBtnClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfrmTextDocs::FormShow() {
    setCursor(Qt::WaitCursor);
    names_.clear();
    text_->clear();
    // A failing read leaves names_ empty.
    try {
        names_ = listTextDocs(places_.docDir / kTextDocsArchive, filter);
    } catch (const Error& e) {
        text_->setPlainText(q(e.what()));
    }
    // Starts from "ascending" and toggles: the list opens newest first.
    sortState_ = 2;
    int selected = names_.empty() ? -1 : 0;
    // A single name needs no sort and keeps state 2, so its header shows ▲. Two or more names are
    // sorted descending, and the header shows ▼.
    if (names_.size() >= 2) {
        sortTextDocsByDate(names_, false, selected);
        sortState_ = 1;
    }
    fillGrid(0);
    if (names_.empty()) showNotFound();
    unsetCursor();
}

void TfrmTextDocs::fillGrid(int selected) {
    // Blocks the grid's signals while rows are rebuilt, so currentCellChanged does not load a
    // document for each intermediate row.
    const QSignalBlocker block(grid_);
    const int year = workingYear > 0 ? workingYear : Date::today().year();
    const char* arrow = sortState_ == 2 ? " ▲" : sortState_ == 1 ? " ▼" : "";
    grid_->setHorizontalHeaderLabels({q(std::string(" Дата") + arrow)});
    // An empty list still gets one blank row.
    grid_->setRowCount(names_.empty() ? 1 : static_cast<int>(names_.size()));
    if (names_.empty()) grid_->setItem(0, 0, new QTableWidgetItem(QString()));
    for (std::size_t i = 0; i < names_.size(); ++i) {
        auto* item = new QTableWidgetItem(q(textDocDateCaption(names_[i], year)));
        item->setData(Qt::UserRole, q(names_[i]));
        item->setToolTip(q(names_[i]));
        grid_->setItem(static_cast<int>(i), 0, item);
    }
    grid_->setCurrentCell(selected, 0);
    // Called directly because signals are blocked. With an empty list nothing is loaded here, and
    // FormShow shows the not-found text afterwards.
    if (!names_.empty()) selectRow(selected);
}

int TfrmTextDocs::selectedRow() const {
    return grid_->currentRow();
}

void TfrmTextDocs::toggleSort() {
    if (names_.size() < 2) return;
    int selected = selectedRow();
    // Any state other than 2 sorts ascending. After FormShow's state 1, one click gives oldest
    // first with ▲, and a second click gives newest first with ▼. With no current row, the
    // selection falls back to row 0.
    const bool ascending = sortState_ != 2;
    sortTextDocsByDate(names_, ascending, selected);
    sortState_ = ascending ? 2 : 1;
    fillGrid(selected < 0 ? 0 : selected);
}

void TfrmTextDocs::showNotFound() {
    current_.clear();
    // The message is stored in shown_ as well as displayed, so PrintBtnClick can recognise it and
    // refuse to print.
    shown_ = core::ShownTextDocument{std::string("\n") + kDocumentNotFound, {}, false};
    text_->setPlainText(q(shown_.text));
    panel_->setText(QString());
    panel_->setStyleSheet("color: palette(highlight);");
}

void TfrmTextDocs::selectRow(int row) {
    // Covers -1, which currentCellChanged sends when the grid loses its current cell, and also the
    // blank row of an empty list.
    if (row < 0 || row >= static_cast<int>(names_.size())) {
        showNotFound();
        return;
    }
    setCursor(Qt::WaitCursor);
    showDocument(names_[static_cast<std::size_t>(row)], true);
    // After a load with convertDos true, the next encoding click takes the converting branch of
    // btnAnsiClick.
    convertNext_ = true;
    unsetCursor();
}

void TfrmTextDocs::showDocument(const std::string& name, bool convertDos) {
    std::optional<StoredTextDoc> doc;
    try {
        doc = readStoredTextDoc(places_.docDir / kTextDocsArchive, name);
    } catch (const Error& e) {
        showNotFound();
        text_->setPlainText(q(e.what()));
        return;
    }
    if (!doc) {
        showNotFound();
        return;
    }
    current_ = name;
    const SealCaption seal = sealCaption(doc->verify);
    const std::string colour = seal.good ? "palette(highlight)" : "red";
    // Clears the highlight style left by showNotFound.
    panel_->setStyleSheet({});
    // The panel is rich text, so both captions are HTML-escaped. The seal caption takes the
    // highlight colour when the seal is good and red otherwise.
    panel_->setText(q(escapeHtml(textDocKindCaption(name)) + "<span style=\"color:" + colour +
                      "\">" + escapeHtml(seal.text) + "</span>"));
    setShown(core::ShowTextDocument(name, doc->bytes, convertDos), true);
}

void TfrmTextDocs::setShown(const core::ShownTextDocument& doc, bool rich) {
    shown_ = doc;
    if (rich && !doc.html.empty()) {
        text_->setHtml(q(doc.html));
    } else {
        text_->setPlainText(q(doc.text));
    }
}

void TfrmTextDocs::btnAnsiClick() {
    // Alternates on convertNext_. The first click after a load converts the text now shown from
    // DOS and shows it as HTML. The next click rereads current_ from the archive without
    // conversion, showing the bytes as stored.
    if (convertNext_) {
        convertNext_ = false;
        const std::string converted = core::ConvertShownFromDos(shown_.text);
        setShown(core::ShownTextDocument{converted, textToHtml(converted), true}, true);
        return;
    }
    convertNext_ = true;
    const int row = selectedRow();
    // The reload also needs a valid current row; otherwise the not-found state is shown.
    if (current_.empty() || row < 0 || row >= static_cast<int>(names_.size())) {
        showNotFound();
        return;
    }
    showDocument(current_, false);
}

void TfrmTextDocs::PrintBtnClick() {
    if (shown_.text.empty() || shown_.text.find("Документ не найден") != std::string::npos) {
        return;
    }
    try {
        // The report title is the panel text with every HTML tag stripped. A print error is shown
        // in a warning box instead of leaving the slot.
        textPrint_.print(this, places_.programDir, places_.mainIni,
                         panel_->text().remove(QRegularExpression("<[^>]*>")).toStdString(),
                         shown_.text);
    } catch (const Error& e) {
        QMessageBox::warning(this, q("Печать"), q(e.what()));
    }
}

}  // namespace lv::exchange
