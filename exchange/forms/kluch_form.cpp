/*
 * A modal dialog in which the operator chooses the key folder. The folder arrives only through the
 * folder picker or setFolder, because the field is read-only. Each text change is normalised and
 * compared with keyPath_; when it differs, check stores the new path and enables OK only if
 * mediumUsable accepts it for kodb_. showKluchForm presets the folder, runs the dialog and maps
 * its result to Ok, Ignore or Cancel.
 */
#include "exchange/forms/kluch_form.h"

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

namespace {
// A done() code distinct from QDialog::Accepted (1) and Rejected (0), so "Не использовать ключи"
// can be told apart from cancel.
constexpr int kIgnoreResult = 2;
}

TKluchForm::TKluchForm(std::string kodb, QWidget* parent)
    : QDialog(parent, ui::dialogFlags()),
      kodb_(std::move(kodb)),
      directoryEdit_(new QLineEdit(this)),
      browse_(new QToolButton(this)) {
    setObjectName(QStringLiteral("KluchForm"));
    setWindowTitle(QString::fromUtf8(kKluchFormCaption));

    auto* label = new QLabel(QStringLiteral("Укажите путь к ключам"), this);
    label->setObjectName(QStringLiteral("RxLabel1"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);

    connect(browse_, &QToolButton::clicked, this, [this] {
        const auto folder =
            ui::pickFolder(this, QStringLiteral("Папка ключей"), ui::toQString(keyPath_));
        if (folder) setFolder(folder->string());
    });
    // setText in setFolder also fires this signal, so a new folder is usually checked here first
    // and the explicit call that follows finds the same path and skips the check.
    connect(directoryEdit_, &QLineEdit::textChanged, this, [this] { DirectoryEditChange(); });

    ok_ = new QPushButton(QStringLiteral("ОК"), this);
    ok_->setObjectName(QStringLiteral("OkBtn"));
    ok_->setEnabled(false);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancel_->setObjectName(QStringLiteral("CancelBtn"));
    ignore_ = new QPushButton(QStringLiteral("Не использовать ключи"), this);
    ignore_->setObjectName(QStringLiteral("BitBtn1"));
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(ignore_, &QPushButton::clicked, this, [this] { done(kIgnoreResult); });

    QHBoxLayout* folderRow = keyFolderRow(directoryEdit_, browse_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ignore_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(folderRow);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    adjustSize();
    // Fixes the dialog at its natural size.
    setFixedSize(sizeHint());
    // Sets the initial keyPath_ and OK state from the empty field.
    check();
}

void TKluchForm::setFolder(const std::string& folder) {
    directoryEdit_->setText(ui::toQString(folder));
    // Covers the case where the text did not change, because then no textChanged signal fires.
    DirectoryEditChange();
}

void TKluchForm::DirectoryEditChange() {
    // Rechecks only when the normalised path differs from the last one checked, so repeated
    // changes to the same folder do not query the medium again.
    if (normaliseKeyPath(ui::toStd(directoryEdit_->text())) != keyPath_) check();
}

void TKluchForm::check() {
    keyPath_ = normaliseKeyPath(ui::toStd(directoryEdit_->text()));
    ok_->setEnabled(mediumUsable(keyPath_, kodb_));
}

KluchResult showKluchForm(QWidget* parent, const std::string& kodb, std::string& folder) {
    TKluchForm form(kodb, parent);
    form.setFolder(folder);
    const int result = form.exec();
    if (result == QDialog::Accepted) {
        // The caller's folder is overwritten only on OK, and with the normalised path. A folder
        // "/x" comes back as "/x/".
        folder = form.KeyPath();
        return KluchResult::Ok;
    }
    return result == kIgnoreResult ? KluchResult::Ignore : KluchResult::Cancel;
}

}  // namespace lv::exchange
