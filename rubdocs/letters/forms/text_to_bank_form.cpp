/*
 * Qt window for the letters to the bank: a grid of letters by date and time, a monospaced text
 * editor, a button bar and a context menu that mirrors the buttons. editor_ holds the rows, the
 * current letter, the shown text and which actions are allowed. Each action calls one editor_
 * method and then showEditor to repaint everything from it. filling_ is set while showEditor
 * writes into the grid and the memo, so the change signals that causes are not fed back into
 * editor_. Every close goes through done, where editor_.closeQuery can keep the window open.
 */
#include "rubdocs/letters/forms/text_to_bank_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/report/report.h"
#include "platform/ui/sign_icon.h"

namespace lv::rubdocs {

namespace fs = std::filesystem;

namespace {

QString lettersQ(const std::string& s) {
    return QString::fromStdString(s);
}

// Colour for the memo text; Black falls through to the default black.
QColor letterColour(LetterColour c) {
    switch (c) {
        case LetterColour::Red:
            return Qt::red;
        case LetterColour::Green:
            return QColor(0, 128, 0);
        case LetterColour::Yellow:
            return QColor(200, 160, 0);
        case LetterColour::Black:
            break;
    }
    return Qt::black;
}

}  // namespace

TTextToBankForm::TTextToBankForm(TextToBankPlaces places, Prompt& prompt,
                                 core::TextDocumentPrint& print, QWidget* parent)
    : QDialog(parent),
      places_(std::move(places)),
      textPrint_(print),
      editor_(places_.letters, prompt) {
    setObjectName("TTextToBankForm");
    setWindowTitle(lettersQ(kLettersCaption));
    // Builds each bar button with the form as parent; the object name also picks the icon. NoFocus
    // means a click leaves focus on the grid or the text, which keyPressEvent relies on.
    auto button = [this](const char* name, const char* caption, const char* hint) {
        auto* b = new QPushButton(lettersQ(caption), this);
        b->setObjectName(name);
        b->setToolTip(lettersQ(hint));
        b->setIcon(ui::toolButtonIcon(name));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    refresh_ = button("RefreshBtn", "Записать", "Записать (F2)");
    ins_ = button("InsBtn", "Создать", "Создать файл (Ins)");
    view_ = button("ViewBtn", "Просмотр", "Просмотр (F4)");
    del_ = button("DelBtn", "Удалить", "Удалить (Del)");
    print_ = button("PrintBtn", "Печать", "Печать (F5)");
    close_ = button("btClose", "Выход", "Выход (Alt + F4)");
    auto* bar = new QHBoxLayout;
    for (QPushButton* b : {refresh_, ins_, view_, del_, print_}) bar->addWidget(b);
    bar->addStretch(1);
    bar->addWidget(close_);

    grid_ = new QTableWidget(this);
    grid_->setObjectName("RxDBGrid1");
    grid_->setColumnCount(2);
    grid_->setHorizontalHeaderLabels({lettersQ("Дата"), lettersQ("Время")});
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->setVisible(false);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setFixedWidth(190);

    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("FileMemo");
    // Tab inserts a tab character into the letter instead of moving focus.
    memo_->setTabChangesFocus(false);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    memo_->setFont(mono);

    auto* body = new QHBoxLayout;
    body->addWidget(grid_);
    body->addWidget(memo_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(body, 1);
    resize(760, 460);

    menu_ = new QMenu(this);
    menu_->setObjectName("TextToBankPMenu");
    const std::pair<const char*, QPushButton*> items[] = {
        {"Обновить/Записать", refresh_}, {"Создать документ", ins_},
        {"Просмотр документа", view_},   {"Удалить документ", del_},
        {"Печать документа", print_},    {"Выход", close_}};
    for (const auto& [caption, b] : items) {
        QAction* a = menu_->addAction(lettersQ(caption));
        // Each action carries its button and triggers that button's click, so the menu and the bar
        // run the same handler and its enabled check.
        a->setData(QVariant::fromValue(static_cast<QObject*>(b)));
        connect(a, &QAction::triggered, b, &QPushButton::click);
    }
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { TextToBankPMenu()->popup(mapToGlobal(at)); });
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid reports positions in its viewport's coordinates, so the mapping starts from the
    // viewport.
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        TextToBankPMenu()->popup(grid_->viewport()->mapToGlobal(at));
    });

    connect(refresh_, &QPushButton::clicked, this, [this] { RefreshBtnClick(); });
    connect(ins_, &QPushButton::clicked, this, [this] { InsBtnClick(); });
    connect(view_, &QPushButton::clicked, this, [this] { ViewBtnClick(); });
    connect(del_, &QPushButton::clicked, this, [this] { DelBtnClick(); });
    connect(print_, &QPushButton::clicked, this, [this] { PrintBtnClick(); });
    connect(close_, &QPushButton::clicked, this, [this] { reject(); });
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        // Row changes made by the user go to selectRow; those made by showEditor's setCurrentCell
        // are ignored through filling_.
        if (!filling_) selectRow(row);
    });
    connect(memo_, &QPlainTextEdit::textChanged, this, [this] {
        // Every edit hands editor_ the whole text.
        if (!filling_) editor_.textEdited(memo_->toPlainText().toStdString());
    });

    // FormCreate: the list read and its first letter shown.
    RefreshBtnClick();
}

QMenu* TTextToBankForm::TextToBankPMenu() {
    // Run before each popup: actions whose button is disabled are hidden, so the menu offers only
    // what the bar allows.
    for (QAction* a : menu_->actions()) {
        auto* b = qobject_cast<QPushButton*>(a->data().value<QObject*>());
        a->setVisible(b != nullptr && b->isEnabled());
    }
    return menu_;
}

void TTextToBankForm::fillGrid() {
    grid_->setRowCount(static_cast<int>(editor_.rows().size()));
    int r = 0;
    for (const LetterRow& row : editor_.rows()) {
        const std::string stamp = row.modified.isNull() ? std::string() : row.modified.format();
        // The stamp is cut at fixed positions: the first 10 characters are the date, and
        // everything from position 11 is the time. For a 19-character stamp the time is the 8
        // characters after the separator at position 10. A null stamp gives two empty cells.
        const std::string date = stamp.substr(0, std::min<std::size_t>(10, stamp.size()));
        const std::string time = stamp.size() > 11 ? stamp.substr(11) : std::string();
        auto* d = new QTableWidgetItem(lettersQ(date));
        auto* t = new QTableWidgetItem(lettersQ(time));
        d->setToolTip(lettersQ(row.fileName));
        t->setToolTip(lettersQ(row.fileName));
        // RxDBGrid1GetCellParams: a missing file in red, a protected one in green.
        const bool isNewRow = editor_.isNew() && r == editor_.current();
        const LetterState state =
            isNewRow ? LetterState::Editable : letterState(places_.letters.docDir / row.fileName);
        // Editable letters keep the palette's normal text colour.
        QColor colour = palette().color(QPalette::Text);
        if (state == LetterState::Missing) colour = Qt::red;
        if (state == LetterState::Protected) colour = QColor(0, 128, 0);
        d->setForeground(colour);
        t->setForeground(colour);
        grid_->setItem(r, 0, d);
        grid_->setItem(r, 1, t);
        ++r;
    }
}

void TTextToBankForm::showEditor() {
    // Both setCurrentCell and setPlainText fire the signals connected in the constructor, so
    // filling_ must stay true until every widget is written.
    filling_ = true;
    fillGrid();
    grid_->setCurrentCell(editor_.current(), 0);
    const LetterView& v = editor_.shown();
    memo_->setPlainText(lettersQ(v.text));
    memo_->setReadOnly(v.readOnly);
    QPalette p = memo_->palette();
    p.setColor(QPalette::Text, letterColour(v.colour));
    memo_->setPalette(p);
    // Set after setPlainText so that editor_'s modified state is what the document reports.
    memo_->document()->setModified(editor_.modified());
    ins_->setEnabled(editor_.insEnabled());
    view_->setEnabled(editor_.viewEnabled());
    del_->setEnabled(editor_.delEnabled());
    print_->setEnabled(editor_.printEnabled());
    filling_ = false;
}

void TTextToBankForm::RefreshBtnClick() {
    editor_.refresh();
    showEditor();
}

void TTextToBankForm::selectRow(int row) {
    editor_.select(row);
    showEditor();
}

void TTextToBankForm::InsBtnClick() {
    // Keys call the handlers directly, so each checks its button's state itself; a disabled action
    // does nothing.
    if (!ins_->isEnabled()) return;
    editor_.create(places_.workDate);
    showEditor();
    // Focus goes to the text only when creation actually produced a new letter.
    if (editor_.isNew()) memo_->setFocus();
}

void TTextToBankForm::ViewBtnClick() {
    if (!view_->isEnabled()) return;
    editor_.view();
    showEditor();
}

void TTextToBankForm::DelBtnClick() {
    if (!del_->isEnabled()) return;
    editor_.remove();
    showEditor();
}

void TTextToBankForm::PrintBtnClick() {
    if (!print_->isEnabled()) return;
    try {
        // Prints the memo's current text under the window title; print errors are shown through
        // editor_'s prompt and not passed on.
        textPrint_.print(this, places_.programDir, places_.letters.mainIni,
                         windowTitle().toStdString(), memo_->toPlainText().toStdString());
    } catch (const Error& e) {
        editor_.prompt().error("Печать", e.what());
    }
}

void TTextToBankForm::keyPressEvent(QKeyEvent* e) {
    // While the text has the focus the keys are the text's.
    if (memo_->hasFocus()) {
        QDialog::keyPressEvent(e);
        return;
    }
    const auto mods = e->modifiers();
    switch (e->key()) {
        case Qt::Key_Insert:
            InsBtnClick();
            return;
        case Qt::Key_F4:
            // Alt+F4 closes, plain F4 views, and Ctrl+F4 or Shift+F4 do nothing.
            if (mods & Qt::AltModifier) {
                reject();
            } else if (!(mods & (Qt::ControlModifier | Qt::ShiftModifier))) {
                ViewBtnClick();
            }
            return;
        case Qt::Key_Delete:
            DelBtnClick();
            return;
        case Qt::Key_F5:
            PrintBtnClick();
            return;
        case Qt::Key_F2:
            RefreshBtnClick();
            return;
        default:
            QDialog::keyPressEvent(e);
    }
}

void TTextToBankForm::done(int result) {
    // FormCloseQuery: the save question first; a failed save keeps the window open.
    if (!editor_.closeQuery()) {
        showEditor();
        return;
    }
    QDialog::done(result);
}

}  // namespace lv::rubdocs
