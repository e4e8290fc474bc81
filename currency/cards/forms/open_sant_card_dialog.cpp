/*
 * Previews and judges each file as it becomes current in Qt's own open dialog. selectionChanged
 * resets the preview state, runs the DBF or INI list check chosen by the mode, and shows the
 * check's text in the side memo, red when the check failed. The fields file_, summary_, accepted_
 * and error_ are shared by the live preview and Execute. Execute re-runs the check when the
 * confirmed file differs from the last one previewed, so its result belongs to the file the dialog
 * returns.
 */
#include "currency/cards/forms/open_sant_card_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace lv::currency {

namespace {

// Removing each CR leaves LF as the only line break, so "a\r\nb" shows as two lines with no stray
// character at their ends.
QString santCardMemoText(const std::string& text) {
    // The check's lines end with CR LF; the memo breaks at LF.
    QString s = QString::fromStdString(text);
    s.remove(QLatin1Char('\r'));
    return s;
}

}  // namespace

TOpenSantCardDBFDialog::TOpenSantCardDBFDialog(Mode mode, QWidget* parent)
    : QFileDialog(parent), mode_(mode) {
    setObjectName("TOpenSantCardDBFDialog");
    // The preview panel goes into the dialog's own layout, which only Qt's dialog has.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    // The filters match in either letter case ("СПИСОК.Dbf" too).
    setFilter(filter() & ~QDir::CaseSensitive);
    if (mode == Mode::Dbf) {
        setWindowTitle("Открытие файла");
        setNameFilter("Файлы списков (*.dbf *.DBF)");
    } else {
        setWindowTitle("Импорт файла");
        setNameFilter("Файлы списков (*.ini *.INI)");
    }

    panel_ = new QWidget(this);
    panel_->setObjectName("DBFPanel");
    auto* box = new QVBoxLayout(panel_);
    box->setContentsMargins(4, 0, 0, 0);
    label_ = new QLabel(panel_);
    label_->setObjectName("DBFLabel");
    memo_ = new QPlainTextEdit(panel_);
    memo_->setObjectName("MapMemo");
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setMinimumWidth(230);
    box->addWidget(label_);
    box->addWidget(memo_, 1);
    // Qt's own dialog lays out with a QGridLayout: the panel takes a new column on the right that
    // spans all existing rows. Any other layout simply gets the panel appended.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        grid->addWidget(panel_, 0, grid->columnCount(), grid->rowCount(), 1);
    } else if (layout() != nullptr) {
        layout()->addWidget(panel_);
    }
    connect(this, &QFileDialog::currentChanged, this, &TOpenSantCardDBFDialog::selectionChanged);
    // A name typed in full selects nothing in the list: check it as it is typed too.
    if (auto* edit = findChild<QLineEdit*>("fileNameEdit")) {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
            // The typed text is resolved against the current directory; an absolute path typed in
            // stays as it is, since QDir::filePath leaves absolute names unchanged.
            const QFileInfo typed(QDir(directory()).filePath(text));
            // Partial names that match no file are ignored, so the preview keeps the last file
            // shown until a complete name is typed.
            if (!text.isEmpty() && typed.isFile()) selectionChanged(typed.absoluteFilePath());
        });
    }
}

// Every field is reset before anything is checked, so an empty or failed selection never keeps the
// previous file's verdict. The palette returns to the default before the new colour is set.
void TOpenSantCardDBFDialog::selectionChanged(const QString& file) {
    file_.clear();
    summary_.clear();
    accepted_ = false;
    error_ = false;
    memo_->setPalette(QPalette());
    const QFileInfo info(file);
    // Directories, missing files and unreadable files clear the preview and leave accepted_ false.
    if (file.isEmpty() || !info.isFile() || !info.isReadable()) {
        label_->clear();
        memo_->clear();
        return;
    }
    file_ = std::filesystem::path(file.toStdString());
    label_->setText(info.fileName());
    const CardListCheck check = mode_ == Mode::Dbf ? CheckDbfList(file_) : CheckIniList(file_);
    accepted_ = check.accepted;
    error_ = !check.accepted;
    // summary_ is filled only on success, while the memo shows the check's text either way.
    if (check.accepted) summary_ = check.text;
    QPalette palette = memo_->palette();
    palette.setColor(QPalette::Text,
                     error_ ? QColor(Qt::red) : palette.color(QPalette::WindowText));
    memo_->setPalette(palette);
    memo_->setPlainText(santCardMemoText(check.text));
}

bool TOpenSantCardDBFDialog::Execute() {
    // Cancel, or a confirmation with nothing selected, returns false without touching the preview
    // state.
    if (exec() != QDialog::Accepted) return false;
    const QStringList chosen = selectedFiles();
    if (chosen.isEmpty()) return false;
    // The file confirmed is the one judged, whatever the preview last showed.
    if (std::filesystem::path(chosen.front().toStdString()) != file_) {
        selectionChanged(chosen.front());
    }
    return accepted_;
}

}  // namespace lv::currency
