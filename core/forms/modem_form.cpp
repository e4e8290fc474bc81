#include "core/forms/modem_form.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memo_);
    resize(720, 480);
}

void TModemForm::load(const char* caption, const std::filesystem::path& file) {
    setWindowTitle(QString::fromUtf8(caption));
    const std::string text = LoadLogForShowing(file);
    memo_->setPlainText(ui::toQString(text));
}

void TModemForm::LoadModemLog(const DirectoryLayout& layout) {
    load(kModemLogCaption, ModemLogFile(layout));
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
