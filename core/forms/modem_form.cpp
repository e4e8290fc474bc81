#include "core/forms/modem_form.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "core/menus/about_info.h"
#include "platform/base/error.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_position.h"

namespace lv::core {

TModemForm::TModemForm(QWidget* parent)
    : QDialog(parent, ui::dialogFlags()), memo_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("ModemForm"));
    setWindowTitle(QString::fromUtf8(kModemFormCaption));
    memo_->setObjectName(QStringLiteral("ModemMemo"));
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setUndoRedoEnabled(false);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    memo_->setFont(mono);
    connect(memo_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value == memo_->verticalScrollBar()->minimum()) showEarlier();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memo_);
    resize(720, 480);
}

void TModemForm::load(const char* caption, const std::filesystem::path& file) {
    setWindowTitle(QString::fromUtf8(caption));
    pages_ = std::make_unique<LogPages>(file);
    // The view at its top while the text goes in is not the user's scrolling up.
    reading_ = true;
    memo_->setPlainText(ui::toQString(pages_->previous()));
    memo_->moveCursor(QTextCursor::End);
    memo_->ensureCursorVisible();
    reading_ = false;
}

bool TModemForm::showEarlier() {
    if (!pages_ || pages_->atStart() || reading_) return false;
    reading_ = true;
    QScrollBar* bar = memo_->verticalScrollBar();
    const int before = bar->maximum();
    try {
        const QString part = ui::toQString(pages_->previous());
        QTextCursor at(memo_->document());
        at.movePosition(QTextCursor::Start);
        at.insertText(part + QLatin1Char('\n'));
    } catch (const Error&) {
        // A log that cannot be read further shows what was read.
    }
    // The lines in view stay in view: the bar moves by the lines put above them.
    bar->setValue(bar->value() + bar->maximum() - before);
    reading_ = false;
    return true;
}

void TModemForm::LoadModemLog(const DirectoryLayout& layout) {
    setWindowTitle(QString::fromUtf8(kModemLogCaption));
    load(kModemLogCaption, ModemLogFileForShowing(layout));
}

void TModemForm::LoadFtpLog(const DirectoryLayout& layout) {
    load(kFtpLogCaption, FtpLogFile(layout));
}

void showLogViewer(QWidget* parent, Prompt& prompt, const DirectoryLayout& layout, LogKind kind) {
    TModemForm form(parent);
    try {
        if (kind == LogKind::Modem) {
            form.LoadModemLog(layout);
        } else {
            form.LoadFtpLog(layout);
        }
    } catch (const Error& e) {
        prompt.message({PromptIcon::Warning, form.windowTitle().toStdString(), e.what(),
                        PromptButton::Ok, PromptButton::Ok});
        return;
    }
    ui::centreOnScreen(&form);
    form.exec();
}

}  // namespace lv::core
