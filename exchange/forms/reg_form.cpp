/*
 * Builds the registration dialog around a run function supplied by the caller: a bold prompt, the
 * key-folder row with its browse button, and the Продолжить and Выход buttons. Продолжить passes
 * the folder text to run and maps the returned RegResult onto the dialog. Ok accepts, No closes
 * with kRegNoResult, and Stay leaves the dialog open. showRegForm runs the dialog modally and
 * reports only acceptance.
 */
#include "exchange/forms/reg_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "exchange/forms/key_folder_row.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/file_pick.h"
#include "platform/ui/qt_text.h"

namespace lv::exchange {

TfrmReg::TfrmReg(std::function<RegResult(const std::string& folder)> run, const std::string& keyDir,
                 QWidget* parent)
    : QDialog(parent, ui::dialogFlags()),
      run_(std::move(run)),
      directoryEdit_(new QLineEdit(this)),
      browse_(new QToolButton(this)) {
    setObjectName(QStringLiteral("frmReg"));
    setWindowTitle(QString::fromUtf8(kRegFormCaption));

    auto* text = new QLabel(QStringLiteral("Для регистрации и установки реквизитов \n"
                                           "пользователя в программе установите\n"
                                           "в дисковод ключевую дискету."),
                            this);
    text->setObjectName(QStringLiteral("Label1"));
    text->setAlignment(Qt::AlignCenter);
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);

    // The picker starts at the folder now shown; when it yields no folder, the text stays as it
    // was.
    connect(browse_, &QToolButton::clicked, this, [this] {
        const auto folder =
            ui::pickFolder(this, QStringLiteral("Ключевая дискета"), directoryEdit_->text());
        if (folder) setFolder(folder->string());
    });

    ok_ = new QPushButton(QStringLiteral("Продолжить"), this);
    ok_->setObjectName(QStringLiteral("btnOK"));
    ok_->setDefault(true);
    exit_ = new QPushButton(QStringLiteral("Выход"), this);
    exit_->setObjectName(QStringLiteral("btnExit"));
    connect(ok_, &QPushButton::clicked, this, [this] { btnOKClick(); });
    // Выход closes with the same code as a failed registration, so callers cannot tell the two
    // apart.
    connect(exit_, &QPushButton::clicked, this, [this] { done(kRegNoResult); });

    QHBoxLayout* folderRow = keyFolderRow(directoryEdit_, browse_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(exit_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addSpacing(6);
    layout->addLayout(folderRow);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setFolder(keyDir);
    // The dialog is first sized to its content and then fixed at that size, so it cannot be
    // resized.
    adjustSize();
    setFixedSize(sizeHint());
}

void TfrmReg::setFolder(const std::string& folder) {
    directoryEdit_->setText(ui::toQString(folder));
}

void TfrmReg::btnOKClick() {
    // run_ is called synchronously with the folder text; each press runs it again.
    switch (run_(ui::toStd(directoryEdit_->text()))) {
        case RegResult::Ok:
            accept();
            break;
        case RegResult::No:
            done(kRegNoResult);
            break;
        // Nothing happens here, so the operator can pick another folder and press again.
        case RegResult::Stay:
            break;
    }
}

bool showRegForm(QWidget* parent, const std::string& keyDir,
                 const std::function<RegResult(const std::string& folder)>& run) {
    TfrmReg form(run, keyDir, parent);
    // Both kRegNoResult and any other non-accepted result give false.
    return form.exec() == QDialog::Accepted;
}

}  // namespace lv::exchange
