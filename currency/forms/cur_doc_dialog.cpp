/*
 * Builds and runs a table-driven currency document dialog. A CurDialogSpec supplies the groups,
 * tabs and fields, and build turns them into Qt edits bound to the caller's dataset through a
 * FieldBinding. exec is the entry point, because build stores the packet and page that editOf,
 * left and trySave read later. Each edit is filed in edits_ under its page name, with common
 * groups under the empty name, so lookups and the leave hook see only common fields and the
 * current page. Leaving a line edit runs the spec's leave hook, and Save closes the dialog only
 * after the checks pass.
 */
#include "currency/forms/cur_doc_dialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "currency/cur_doc_checks.h"
#include "platform/base/error.h"
#include "platform/ui/edit_mask.h"
#include "platform/ui/field_binding.h"

namespace lv::currency {

namespace {

// Paints the edit background in the window colour so read-only fields look inactive, whatever the
// widget kind.
void curGreyOut(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    w->setPalette(p);
}

}  // namespace

TCurDocDialog::TCurDocDialog(CurDialogSpec spec, Prompt& prompt, QWidget* parent)
    : QDialog(parent), spec_(std::move(spec)), prompt_(prompt) {
    // Drops the first character of the dialog name, so TfrmCurZajav becomes frmCurZajav.
    setObjectName(QString::fromUtf8(spec_.dialog).mid(1));  // frmCurDemand
    setWindowTitle(QString::fromUtf8(spec_.caption));
}

TCurDocDialog::~TCurDocDialog() = default;

// Returns true only when Save passed its checks and called done(1); Cancel or closing the window
// gives 0.
bool TCurDocDialog::exec(data::Dataset& packet, const CurDocKind& /*kind*/,
                         const CurDialogSetup& setup) {
    build(packet, setup);
    return QDialog::exec() == 1;
}

void TCurDocDialog::build(data::Dataset& packet, const CurDialogSetup& setup) {
    // packet_ keeps only an address, so packet must outlive the dialog's use of left, shownText
    // and trySave.
    packet_ = &packet;
    page_ = setup.tabPage;
    binding_ = std::make_unique<ui::FieldBinding>(packet, this);
    // Edit errors signalled by the binding are shown as an error prompt rather than propagated.
    connect(binding_.get(), &ui::FieldBinding::editFailed, this,
            [this](const QString& text) { prompt_.error(kCurErrorCaption, text.toStdString()); });

    auto* root = new QVBoxLayout(this);
    for (const CurGroupSpec& g : spec_.common) root->addWidget(makeGroup(g, ""));
    if (!spec_.pages.empty()) {
        tabs_ = new QTabWidget(this);
        int shown = 0;
        for (const CurPageSpec& p : spec_.pages) {
            auto* page = new QWidget;
            page->setObjectName(QString::fromUtf8(p.name));
            auto* lay = new QVBoxLayout(page);
            for (const CurGroupSpec& g : p.groups) lay->addWidget(makeGroup(g, p.name));
            lay->addStretch();
            const int index = tabs_->addTab(page, QString::fromUtf8(p.title));
            // Example: with tabPage tsCurBuy and pages sell, buy, convert, shown becomes 1 and
            // only the second tab stays visible. If tabPage names no page, every tab is hidden and
            // index 0 is current.
            if (page_ == p.name) shown = index;
            if (spec_.callerChoosesPage) tabs_->setTabVisible(index, page_ == p.name);
        }
        // When the caller does not choose the page, page_ is emptied, so editOf and left see only
        // the common fields even though every tab is shown.
        if (!spec_.callerChoosesPage) page_.clear();
        tabs_->setCurrentIndex(spec_.callerChoosesPage ? shown : 0);
        root->addWidget(tabs_);
    } else {
        // Without pages only common fields exist, filed under the empty name, which page_ must
        // equal for left to run.
        page_.clear();
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    save_ = new QPushButton(QStringLiteral("Сохранить"), this);
    save_->setObjectName(QStringLiteral("btnSave"));
    // Enter leaves an edit (and runs its calculation); it does not save.
    save_->setAutoDefault(false);
    cancel_ = new QPushButton(QStringLiteral("Отменить"), this);
    cancel_->setObjectName(QStringLiteral("btnCancel"));
    cancel_->setAutoDefault(false);
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    root->addLayout(buttons);
    // On a failed check the dialog stays open, with focus moved to the failing field by trySave.
    connect(save_, &QPushButton::clicked, this, [this] {
        if (trySave()) done(1);
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Runs once every edit has been bound in makeEdit.
    binding_->refresh();
}

// page is the key under which each edit is filed. An empty title, after text or note gives no
// frame, trailing label or note row; each of these strings is indexed, so none may be null.
QWidget* TCurDocDialog::makeGroup(const CurGroupSpec& group, const std::string& page) {
    QWidget* box =
        group.title[0] != '\0' ? new QGroupBox(QString::fromUtf8(group.title)) : new QWidget;
    auto* form = new QFormLayout(box);
    for (const CurFieldSpec& f : group.fields) {
        QWidget* edit = makeEdit(f, page);
        if (f.after[0] == '\0') {
            form->addRow(QString::fromUtf8(f.caption), edit);
        } else {
            auto* row = new QHBoxLayout;
            row->addWidget(edit);
            row->addWidget(new QLabel(QString::fromUtf8(f.after)));
            row->addStretch();
            form->addRow(QString::fromUtf8(f.caption), row);
        }
    }
    if (group.note[0] != '\0') {
        auto* note = new QLabel(QString::fromUtf8(group.note));
        note->setWordWrap(true);
        form->addRow(note);
    }
    return box;
}

// Only line edits connect the leave hook; dates, memos and combos never trigger it. A read-only
// combo is disabled instead, because QComboBox has no read-only mode.
QWidget* TCurDocDialog::makeEdit(const CurFieldSpec& f, const std::string& page) {
    QWidget* w = nullptr;
    switch (f.kind) {
        case CurWidgetKind::Line: {
            auto* e = new QLineEdit;
            if (f.mask[0] != '\0')
                binding_->bind(e, f.field, ui::EditMask(QString::fromUtf8(f.mask)));
            else
                binding_->bind(e, f.field);
            e->setReadOnly(f.readOnly);
            const std::string field = f.field;
            connect(e, &QLineEdit::editingFinished, this,
                    [this, page, field] { left(page, field); });
            w = e;
            break;
        }
        case CurWidgetKind::Date: {
            auto* e = new QDateEdit;
            e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
            e->setCalendarPopup(true);
            binding_->bind(e, f.field);
            e->setReadOnly(f.readOnly);
            w = e;
            break;
        }
        case CurWidgetKind::Memo: {
            auto* e = new QPlainTextEdit;
            binding_->bind(e, f.field);
            e->setReadOnly(f.readOnly);
            w = e;
            break;
        }
        case CurWidgetKind::Combo: {
            auto* e = new QComboBox;
            for (const char* item : f.items) e->addItem(QString::fromUtf8(item));
            binding_->bind(e, f.field);
            e->setEnabled(!f.readOnly);
            w = e;
            break;
        }
    }
    w->setObjectName(QStringLiteral("ed") + QString::fromUtf8(f.field));
    w->setMinimumWidth(f.width);
    if (f.readOnly) curGreyOut(w);
    // A repeated field name on the same page replaces the earlier entry, while equal names on
    // different pages stay apart.
    edits_[page][f.field] = w;
    return w;
}

// Searches the current page first, then the common fields, comparing names without regard to case.
// Returns nullptr when neither holds the field.
QWidget* TCurDocDialog::editOf(std::string_view field) const {
    for (const std::string& page : {page_, std::string()}) {
        const auto p = edits_.find(page);
        if (p == edits_.end()) continue;
        for (const auto& [name, w] : p->second)
            if (equalNoCase(name, field)) return w;
    }
    return nullptr;
}

QString TCurDocDialog::shownText(std::string_view field) const {
    QWidget* w = editOf(field);
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    // Dates, memos and fields without an edit fall back to the packet's stored text.
    return QString::fromStdString(packet_->text(field));
}

void TCurDocDialog::left(const std::string& page, const std::string& field) {
    // The hook runs only for edits on the current page, or for common fields when page_ is empty,
    // and only while the packet is being edited. An Error thrown by the hook becomes a prompt.
    if (!spec_.leave || page != page_ || packet_ == nullptr || !packet_->isEditing()) return;
    try {
        spec_.leave(*this, field);
    } catch (const Error& e) {
        prompt_.error(kCurErrorCaption, e.what());
    }
}

bool TCurDocDialog::trySave() {
    std::optional<CurCheckFailure> failure;
    try {
        // The check set is looked up from the dialog name and the current page.
        failure = RunCurChecks(*packet_, curDocChecks(spec_.dialog, page_));
    } catch (const Error& e) {
        // A thrown Error is reported like a failed check but names no field.
        failure = CurCheckFailure{e.what(), {}};
    }
    if (!failure) return true;
    prompt_.error(kCurErrorCaption, failure->message);
    if (QWidget* w = editOf(failure->field)) w->setFocus();
    return false;
}

}  // namespace lv::currency
