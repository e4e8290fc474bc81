/*
 * Implements a dialog that asks for the year from which documents are kept: a four-digit masked
 * field and OK/Cancel. OK reads the field through the same mask it was set up with and hands the
 * text and today's year to purgeYear. A refused year beeps, paints the field red and returns focus
 * to it. Any typing in the field removes the red again. A valid year goes to the purge callback,
 * and the dialog accepts only when that callback reports it ran, so a declined purge leaves the
 * dialog open for another try.
 */
#include "core/forms/clear_arh_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/archive/archive_purge.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/edit_mask.h"
#include "platform/ui/small_dialog.h"

namespace lv::core {

namespace {

// One static mask is shared by the constructor, which applies it, and by BitBtn1Click, which reads
// the value through it. Both sides therefore agree on the field's format.
const lv::ui::EditMask& yearMask() {
    static const lv::ui::EditMask mask(u"0000;1;_");
    return mask;
}

}  // namespace

TfrmClear::TfrmClear(Prompt& prompt, std::function<bool(int)> purge, std::function<Date()> today,
                     QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags()),
      prompt_(prompt),
      purge_(std::move(purge)),
      today_(std::move(today)),
      year_(new QLineEdit),
      ok_(new QPushButton(QStringLiteral("OK"))),
      cancel_(new QPushButton(QStringLiteral("Отмена"))) {
    setObjectName(QStringLiteral("frmClear"));
    setWindowTitle(QString::fromUtf8(kPurgeCaption));

    auto* text = new QLabel(QString::fromUtf8(kPurgeExplanation));
    text->setObjectName(QStringLiteral("Label1"));
    text->setWordWrap(false);

    year_->setObjectName(QStringLiteral("MaskEdit1"));
    yearMask().applyTo(*year_);
    year_->setAlignment(Qt::AlignCenter);
    // A fixed width, since the field only ever holds four digits.
    year_->setFixedWidth(80);
    QFont bold = year_->font();
    bold.setBold(true);
    year_->setFont(bold);
    // textEdited fires only on user edits, not on setText. So the red mark is cleared by the user
    // typing, not by code that sets the text.
    connect(year_, &QLineEdit::textEdited, this, [this] { markYear(false); });

    auto* yearRow = new QHBoxLayout;
    yearRow->addWidget(new QLabel(QStringLiteral("Оставить документы, начиная с года:")));
    yearRow->addWidget(year_);
    yearRow->addStretch();

    lv::ui::setOkCancel(ok_, "BitBtn1", cancel_, "BitBtn2");
    auto* layout = lv::ui::fixedDialogLayout(this, 14);
    layout->addWidget(text);
    layout->addLayout(yearRow);
    layout->addLayout(lv::ui::buttonRow({ok_, cancel_}));

    connect(ok_, &QPushButton::clicked, this, &TfrmClear::BitBtn1Click);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // The year field gets the focus first, so the dialog can be used from the keyboard straight
    // away.
    year_->setFocus();
}

TfrmClear::~TfrmClear() = default;

// marked_ mirrors the red style so the state can be queried through yearMarked(). An empty style
// sheet brings back the default look.
void TfrmClear::markYear(bool on) {
    marked_ = on;
    year_->setStyleSheet(on ? QStringLiteral("QLineEdit { background: red; color: white; }")
                            : QString());
}

void TfrmClear::BitBtn1Click() {
    // The clock is read on every click, not once at construction.
    const std::string text = yearMask().valueOf(*year_).toStdString();
    // With today at 5 March 2026, "1997" and "2027" are out of range, and so are "20" and an empty
    // field. "1998" and "2026" pass.
    const auto year = purgeYear(text, today_().year());
    if (!year) {
        prompt_.beep();
        markYear(true);
        year_->setFocus();
        return;
    }
    markYear(false);
    // A purge that reports false, for example a declined question, keeps the dialog open with the
    // year still typed.
    if (purge_(*year)) accept();
}

}  // namespace lv::core
