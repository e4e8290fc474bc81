/*
 * Builds and runs the modal dialog that edits one currency-control packet from a CurDialogLayout:
 * common groups, grids and optional tab pages, each field bound to the packet through a
 * FieldBinding. Detail grids show standalone or nested Register tables through CurDetailModel,
 * which posts each accepted cell at once, and CurCellDelegate, which supplies date-mask and
 * pick-list editors. Leaving a line edit runs the account and amount checks and then the layout's
 * leave handler. Save runs the code-page, unfinished-date, amount-width and kind checks, and puts
 * the focus on the failing edit. build must run with the packet before anything else reads
 * packet_, edits_ or page_, and page_ decides which page's edits the lookups and leave handlers
 * see.
 */
#include "currency/control/forms/cur_doc_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "core/documents/document_amount.h"
#include "currency/control/cur_doc_checks.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/data/register.h"
#include "platform/ui/code_page_guard.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/ui/edit_mask.h"
#include "platform/ui/field_binding.h"

namespace lv::currency {

namespace {

// The fixed width of a date edit, and the range into which makeGrid clamps a grid's minimum width.
constexpr int kCurDateEditWidth = 120;
constexpr int kCurGridMinWidth = 560;
constexpr int kCurGridMaxWidth = 1180;

// Gives the Base role the Window colour so a read-only edit looks unlike an editable one; its
// value still shows.
void curGreyOut(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    w->setPalette(p);
}

// The rows of a detail grid, edited in their cells: each accepted cell is posted into the
// nested table at once. A value the field does not take (an amount that is not a number, a
// date that is no date, characters windows-1251 lacks) and an account of the wrong length are
// said in a message box and leave the row as it was.
class CurDetailModel : public ui::DatasetTableModel {
  public:
    // Keeps references to the grid layout and the prompt, so both must outlive the model; the
    // layout is an element of the dialog's layout_.
    CurDetailModel(data::Dataset& ds, std::vector<ui::DatasetColumn> columns,
                   const CurGridLayout& layout, Prompt& prompt, QObject* parent)
        : DatasetTableModel(ds, std::move(columns), parent), layout_(layout), prompt_(prompt) {}

    // Every cell is editable, whatever the base model's flags say.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return DatasetTableModel::flags(index) | Qt::ItemIsEditable;
    }
    // The editor starts from the shown text, so a formatted amount or a zero-padded code is what
    // the user edits.
    QVariant data(const QModelIndex& index, int role) const override {
        return DatasetTableModel::data(index, role == Qt::EditRole ? Qt::DisplayRole : role);
    }
    // Only the Edit role on a valid index is taken. The checks run in the order account length,
    // amount width, code page; the first refusal shows its message and returns false, so the cell
    // keeps the dataset's value.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::EditRole || !index.isValid()) return false;
        const std::string field = column(index.column()).field;
        const std::string text = trimmed(value.toString().toStdString());
        // Only the grid's account column is checked for length, its name matched ignoring case.
        if (equalNoCase(field, layout_.accountField) && !CurAccountLengthOk(text)) {
            prompt_.beep();
            prompt_.error(kCurErrorCaption, kCurAccountLengthText);
            return false;
        }
        if (IsCurAmountField(field) && CurAmountTextTooWide(text)) {
            prompt_.error(kCurErrorCaption, core::kAmountTooLargeText);
            return false;
        }
        // The packet is written in windows-1251: a cell it cannot hold is not taken.
        if (const std::string refusal = ui::CodePageRefusal(text, CodePage::Cp1251);
            !refusal.empty()) {
            prompt_.error(ui::kCodePageCaption, refusal);
            return false;
        }
        data::Dataset& ds = dataset();
        try {
            // The model's current row moves to the edited row first; if that fails, nothing is
            // written.
            if (!setCurrentRow(index.row())) return false;
            ds.edit();
            curSetCell(ds, field, text);
            // Typing a code into a grid with a currency-name column also fills CurName from the
            // currency list; an unknown or null code leaves CurName as it was.
            if (layout_.currencyName && equalNoCase(field, "KodCur") && !ds.isNull("KodCur"))
                if (const CurCurrency* c =
                        curCurrencyByCode(static_cast<int>(ds.integer("KodCur"))))
                    ds.setText("CurName", c->name);
            ds.post();
        } catch (const Error& e) {
            // A failed write, such as a bad date from curSetCell or a value the dataset refuses,
            // cancels the open edit so the row keeps its posted values.
            if (ds.isEditing()) ds.cancel();
            prompt_.error(kCurErrorCaption, e.what());
            return false;
        }
        return true;
    }

    // An empty cell becomes null whatever the type. A date column takes only text Date::parseDots
    // accepts and throws otherwise. Any other type is set as text, and the dataset converts it.
    static void curSetCell(data::Dataset& ds, const std::string& field, const std::string& text) {
        if (text.empty()) {
            ds.setNull(field);
            return;
        }
        if (ds.fieldDefs()[static_cast<std::size_t>(ds.requireField(field))].type ==
            data::FieldType::Date) {
            const std::optional<Date> d = Date::parseDots(text);
            if (!d) throw Error("'" + text + "' is not a valid date");
            ds.setDate(field, *d);
            return;
        }
        ds.setText(field, text);
    }

  private:
    const CurGridLayout& layout_;
    Prompt& prompt_;
};

// The cell editors: pick lists as an editable drop-down with the column's values, dates in a
// line edit with the date mask (a blank date empties the cell).
class CurCellDelegate : public QStyledItemDelegate {
  public:
    // dateColumns holds one flag per column, built by makeGrid in column order; a column past its
    // end counts as not a date.
    CurCellDelegate(const CurGridLayout& layout, std::vector<bool> dateColumns, QObject* parent)
        : QStyledItemDelegate(parent),
          layout_(layout),
          dateColumns_(std::move(dateColumns)),
          dateMask_(QString::fromUtf8(kCurGridDateMask)) {}
    // Date columns get a masked line edit. A column with a pick list gets an editable combo, so
    // values outside the list can still be typed. Any other column gets the default editor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const auto c = static_cast<std::size_t>(index.column());
        if (isDate(index)) {
            auto* e = new QLineEdit(parent);
            dateMask_.applyTo(*e);
            return e;
        }
        // A column index past the layout's columns also falls back to the default editor.
        if (c >= layout_.columns.size() || layout_.columns[c].pickList.empty())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        for (const char* v : layout_.columns[c].pickList) box->addItem(QString::fromUtf8(v));
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (!isDate(index)) return QStyledItemDelegate::setEditorData(editor, index);
        // The cell's text goes into the edit through the mask, in the mask's form.
        dateMask_.show(*static_cast<QLineEdit*>(editor), index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        if (!isDate(index)) return QStyledItemDelegate::setModelData(editor, model, index);
        const auto* e = static_cast<const QLineEdit*>(editor);
        // An edit holding only the mask's blanks gives an empty string, which curSetCell turns
        // into a null date.
        model->setData(index,
                       dateMask_.isBlank(e->displayText()) ? QString() : dateMask_.valueOf(*e));
    }

  private:
    bool isDate(const QModelIndex& index) const {
        const auto c = static_cast<std::size_t>(index.column());
        return c < dateColumns_.size() && dateColumns_[c];
    }
    const CurGridLayout& layout_;
    std::vector<bool> dateColumns_;
    ui::EditMask dateMask_;
};

}  // namespace

// One detail grid: its layout and the dataset it shows, owned here whether standalone or nested in
// the packet. The model and the grid view are owned by their Qt parents.
struct TCurDocDialog::Detail {
    const CurGridLayout* layout = nullptr;
    std::unique_ptr<data::Register> dataset;
    ui::DatasetTableModel* model = nullptr;
    ui::DatasetGrid* grid = nullptr;
};

TCurDocDialog::TCurDocDialog(CurDialogLayout layout, Prompt& prompt, QWidget* parent)
    : QDialog(parent), layout_(std::move(layout)), prompt_(prompt) {
    // The object name is the layout's dialog name without its first character.
    setObjectName(QString::fromUtf8(layout_.dialog).mid(1));  // frmCurDemand
    setWindowTitle(QString::fromUtf8(layout_.caption));
    // The detail packets exist before the dialog is built: the operations load them first.
    const auto own = [this](const CurGridLayout& g) {
        // A nested grid's table lives inside the packet, so makeGrid makes it once the packet is
        // known.
        if (g.nested) return;
        auto d = std::make_unique<Detail>();
        d->layout = &g;
        d->dataset = std::make_unique<data::Register>(std::filesystem::path(), g.dataset);
        details_.push_back(std::move(d));
    };
    for (const CurGridLayout& g : layout_.grids) own(g);
    for (const CurPageLayout& p : layout_.pages)
        for (const CurGridLayout& g : p.grids) own(g);
}

// Defined here because Detail is a complete type only in this file, which the unique_ptrs holding
// it need in order to destroy it.
TCurDocDialog::~TCurDocDialog() = default;

// True only when the dialog ends with done(1), which is called only after trySave passes; Cancel
// rejects.
bool TCurDocDialog::exec(data::Dataset& packet, const CurDocKind& /*kind*/,
                         const CurDialogSetup& setup) {
    build(packet, setup);
    return QDialog::exec() == 1;
}

// Stores the packet, creates the binding and every widget, and sets page_. The checks and leave
// handlers later rely on all of these.
void TCurDocDialog::build(data::Dataset& packet, const CurDialogSetup& setup) {
    packet_ = &packet;
    page_ = setup.tabPage;
    binding_ = std::make_unique<ui::FieldBinding>(packet, this);
    connect(binding_.get(), &ui::FieldBinding::editFailed, this,
            [this](const QString& text) { prompt_.error(kCurErrorCaption, text.toStdString()); });
    // A date left half typed: said at once and the focus back on it, unless the user is
    // giving the dialog up.
    connect(binding_.get(), &ui::FieldBinding::dateUnfinished, this,
            [this](QLineEdit* edit, const QString& text) {
                // No message while the focus is on Cancel or the dialog is hidden, so a half-typed
                // date does not stop the user from giving up.
                if (QApplication::focusWidget() == cancel_ || !isVisible()) return;
                prompt_.beep();
                prompt_.error(kCurErrorCaption, text.toStdString());
                focusEdit(edit);
            });

    // addDetailRow writes this into the account column of each added row.
    accountForNewRows_ = setup.details.accountForNewRows;
    auto* root = new QVBoxLayout(this);
    // Common groups are filed under the empty page name, which editOf searches after the current
    // page.
    for (const CurGroupLayout& g : layout_.common) root->addWidget(makeGroup(g, ""));
    for (const CurGridLayout& g : layout_.grids) root->addWidget(makeGrid(g));
    if (!layout_.pages.empty()) {
        tabs_ = new QTabWidget(this);
        // With callerChoosesPage, only the page named in the setup is visible and current.
        // Otherwise every page shows, the first is current, and page_ follows the tab the user
        // picks.
        int shown = 0;
        for (const CurPageLayout& p : layout_.pages) {
            auto* page = new QWidget;
            page->setObjectName(QString::fromUtf8(p.name));
            auto* lay = new QVBoxLayout(page);
            for (const CurGroupLayout& g : p.groups) lay->addWidget(makeGroup(g, p.name));
            for (const CurGridLayout& g : p.grids) lay->addWidget(makeGrid(g));
            // A page without grids gets a stretch, so its groups stay at the top.
            if (p.grids.empty()) lay->addStretch();
            const int index = tabs_->addTab(page, QString::fromUtf8(p.title));
            if (page_ == p.name) shown = index;
            if (layout_.callerChoosesPage) tabs_->setTabVisible(index, page_ == p.name);
        }
        tabs_->setCurrentIndex(layout_.callerChoosesPage ? shown : 0);
        if (!layout_.callerChoosesPage) {
            // The user moves between the pages: the page shown is the one being edited.
            page_ = layout_.pages.front().name;
            connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
                page_ = tabs_->widget(index)->objectName().toStdString();
            });
        }
        root->addWidget(tabs_);
    } else {
        // Without pages, page_ is empty: only common edits are found, and left never skips an edit
        // for its page.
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
    // A failed trySave keeps the dialog open with the focus on the offending edit.
    connect(save_, &QPushButton::clicked, this, [this] {
        if (trySave()) done(1);
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Each formatted field's line edits, on every page, get the display format and right
    // alignment. Names match ignoring case, and widgets that are not line edits are skipped. This
    // has to run after every edit is made.
    for (const auto& [field, format] : layout_.formats)
        for (const auto& [page, edits] : edits_)
            for (const auto& [name, w] : edits)
                if (equalNoCase(name, field))
                    if (auto* e = qobject_cast<QLineEdit*>(w)) {
                        binding_->setDisplayFormat(e, QString::fromUtf8(format));
                        e->setAlignment(Qt::AlignRight);
                    }
    // Runs after every edit is bound and formatted, so the first values shown are in their
    // formats.
    binding_->refresh();
    // Every text typed here is stored in the packet's code page.
    codePage_ = new ui::CodePageGuard(this, CodePage::Cp1251, prompt_);
}

// A group with a title is a QGroupBox, otherwise a plain widget. page is passed on so each edit is
// filed under the page it sits on.
QWidget* TCurDocDialog::makeGroup(const CurGroupLayout& group, const std::string& page) {
    QWidget* box =
        group.title[0] != '\0' ? new QGroupBox(QString::fromUtf8(group.title)) : new QWidget;
    auto* form = new QFormLayout(box);
    // Each edit as wide as its longest value, not stretched over the dialog.
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    for (const CurFieldLayout& f : group.fields) {
        QWidget* edit = makeEdit(f, page);
        // A field with after text gets that text as a label on its right, on the same row.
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
    // The note spans the whole row below the fields and wraps.
    if (group.note[0] != '\0') {
        auto* note = new QLabel(QString::fromUtf8(group.note));
        note->setWordWrap(true);
        form->addRow(note);
    }
    return box;
}

// Binds one field's widget to the packet according to its kind, names it "ed" plus the field,
// files it in edits_ under its page and returns it for the caller's layout.
QWidget* TCurDocDialog::makeEdit(const CurFieldLayout& f, const std::string& page) {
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
            // For an account20 field, the value at build time counts as the last accepted one;
            // leaveAccount puts it back when a typed account has the wrong length.
            if (f.account20) accepted_[field] = packet_->text(field);
            // Only line edits run the leave checks and handler when editing finishes. The captured
            // page lets left ignore an edit on a page not being edited.
            connect(e, &QLineEdit::editingFinished, this,
                    [this, page, field] { left(page, field); });
            w = e;
            break;
        }
        case CurWidgetKind::Date: {
            // Typed in the date mask as the grids' dates are; blank is no date.
            auto* e = new QLineEdit;
            binding_->bindDate(e, f.field);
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
            // The client's currency outside the list (a ruble client's "RUB") still shows.
            const QString held = QString::fromStdString(trimmed(packet_->text(f.field)));
            // The held value is added once, at the end of the list and before binding, so the
            // binding finds it among the items.
            if (!held.isEmpty() && e->findText(held) < 0) e->addItem(held);
            binding_->bind(e, f.field);
            // A read-only combo is disabled instead, as QComboBox has no read-only mode.
            e->setEnabled(!f.readOnly);
            w = e;
            break;
        }
    }
    w->setObjectName(QStringLiteral("ed") + QString::fromUtf8(f.field));
    // A date edit: a whole date and its button; a memo grows with the dialog.
    if (f.kind == CurWidgetKind::Memo)
        w->setMinimumWidth(f.width);
    else
        w->setFixedWidth(f.kind == CurWidgetKind::Date ? kCurDateEditWidth : f.width);
    if (f.readOnly) curGreyOut(w);
    // A later field with the same name on the same page replaces the earlier one in edits_.
    edits_[page][f.field] = w;
    return w;
}

// Looks in the current page's edits first, then the common ones, matching names ignoring case;
// nullptr means neither has the field.
QWidget* TCurDocDialog::editOf(std::string_view field) const {
    for (const std::string& page : {page_, std::string()}) {
        const auto p = edits_.find(page);
        if (p == edits_.end()) continue;
        for (const auto& [name, w] : p->second)
            if (equalNoCase(name, field)) return w;
    }
    return nullptr;
}

// Gives what the user sees, which may not be in the packet yet: a combo's current text or a line
// edit's text. Any other widget, or none, falls back to the packet's value.
QString TCurDocDialog::shownText(std::string_view field) const {
    QWidget* w = editOf(field);
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    return QString::fromStdString(packet_->text(field));
}

// Uses the standalone Detail made in the constructor when one has this layout. Otherwise it
// creates a nested table on the packet, which must then be a Register.
QWidget* TCurDocDialog::makeGrid(const CurGridLayout& grid) {
    Detail* d = nullptr;
    for (const auto& x : details_)
        if (x->layout == &grid) d = x.get();
    if (d == nullptr) {
        auto* master = dynamic_cast<data::Register*>(packet_);
        if (master == nullptr) throw Error("Пакет документа не поддерживает вложенные таблицы");
        auto made = std::make_unique<Detail>();
        made->layout = &grid;
        made->dataset = std::make_unique<data::NestedDataset>(
            *master, std::string(grid.dataset + 1), grid.dataset);
        made->dataset->open();
        d = made.get();
        details_.push_back(std::move(made));
    }
    // A standalone dataset the caller did not open before exec stops the build with an error.
    if (!d->dataset->isOpen())
        throw Error(std::string("Набор данных ") + grid.dataset + " не открыт");
    std::vector<ui::DatasetColumn> columns;
    std::vector<bool> dateColumns;
    for (const CurColumnLayout& c : grid.columns) {
        ui::DatasetColumn col{c.field, QString::fromUtf8(c.title), {}, c.width};
        const data::FieldType type =
            d->dataset->fieldDefs()[static_cast<std::size_t>(d->dataset->requireField(c.field))]
                .type;
        dateColumns.push_back(type == data::FieldType::Date);
        // A column with digits shows its integer zero-padded to that width, e.g. digits 3 shows 7
        // as 007; null shows empty.
        if (c.digits > 0) {
            col.text = [field = std::string(c.field), digits = c.digits](const data::Dataset& ds) {
                if (ds.isNull(field)) return QString();
                return QString::number(ds.integer(field)).rightJustified(digits, QLatin1Char('0'));
            };
        } else if (type == data::FieldType::Float || c.format[0] != '\0') {
            const QString format =
                QString::fromUtf8(c.format[0] != '\0' ? c.format : kCurAmountFormat);
            col.text = [field = std::string(c.field), format](const data::Dataset& ds) {
                return ui::formatNumber(ds.value(field), format);
            };
        }
        // Wide enough for a whole date, an amount of millions, a title of its words.
        if (col.width == 0)
            col.width = dateColumns.back() ? 90 : type == data::FieldType::Float ? 110 : 0;
        columns.push_back(std::move(col));
    }
    // The model is parented to the dialog and keeps references to grid, an element of layout_, and
    // to prompt_.
    d->model = new CurDetailModel(*d->dataset, std::move(columns), grid, prompt_, this);
    auto* box = new QWidget;
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    if (grid.title[0] != '\0') lay->addWidget(new QLabel(QString::fromUtf8(grid.title), box));
    d->grid = new ui::DatasetGrid(box);
    d->grid->setObjectName(QStringLiteral("grid") + QString::fromUtf8(grid.dataset));
    d->grid->setDatasetModel(d->model);
    // The delegate's date flags follow the same column order as the model's columns.
    d->grid->setItemDelegate(new CurCellDelegate(grid, std::move(dateColumns), d->grid));
    d->grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    d->grid->setMinimumHeight(140);
    // No title cut: a column is at least as wide as its title; the last one fills the row.
    QHeaderView* header = d->grid->horizontalHeader();
    const QFontMetrics titleMetrics(header->font());
    // Each column is widened to its title's text width plus 16 pixels and is never narrowed.
    for (int c = 0; c < header->count(); ++c) {
        const int need =
            titleMetrics.horizontalAdvance(d->model->headerData(c, Qt::Horizontal).toString()) + 16;
        if (header->sectionSize(c) < need) header->resizeSection(c, need);
    }
    header->setStretchLastSection(true);
    // Every column in sight where the screen allows it.
    d->grid->setMinimumWidth(
        std::clamp(d->grid->horizontalHeader()->length() +
                       d->grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                       2 * d->grid->frameWidth() + 4,
                   kCurGridMinWidth, kCurGridMaxWidth));
    lay->addWidget(d->grid);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Добавить"), box);
    auto* remove = new QPushButton(QStringLiteral("Удалить"), box);
    add->setAutoDefault(false);
    remove->setAutoDefault(false);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    lay->addLayout(buttons);
    const std::string name = grid.dataset;
    // Add goes through addDetailRow by name, so new rows get the account for new rows.
    connect(add, &QPushButton::clicked, this, [this, name] { addDetailRow(name); });
    data::Dataset* ds = d->dataset.get();
    // Remove deletes the current row and does nothing on an empty table; an error from the dataset
    // is shown rather than thrown out of the slot.
    connect(remove, &QPushButton::clicked, this, [this, ds] {
        try {
            if (!ds->isEmpty()) ds->deleteRecord();
        } catch (const Error& e) {
            prompt_.error(kCurErrorCaption, e.what());
        }
    });
    return box;
}

// The first detail whose dataset name matches, ignoring case; nullptr when none does.
data::Dataset* TCurDocDialog::detailDataset(std::string_view name) {
    for (const auto& d : details_)
        if (equalNoCase(d->layout->dataset, name)) return d->dataset.get();
    return nullptr;
}

// nullptr also for a matching detail whose grid has not been made yet, since only makeGrid sets
// grid.
QTableView* TCurDocDialog::gridOf(std::string_view dataset) const {
    for (const auto& d : details_)
        if (equalNoCase(d->layout->dataset, dataset)) return d->grid;
    return nullptr;
}

// Each matching detail gets one new posted row, after checkBrowseMode; on an error the new row is
// cancelled and the error shown. A layout without an account field, or an empty account for new
// rows, leaves the row's account empty.
void TCurDocDialog::addDetailRow(std::string_view dataset) {
    for (const auto& d : details_) {
        if (!equalNoCase(d->layout->dataset, dataset)) continue;
        try {
            d->dataset->checkBrowseMode();
            d->dataset->append();
            if (d->layout->accountField[0] != '\0' && !accountForNewRows_.empty())
                d->dataset->setText(d->layout->accountField, accountForNewRows_);
            d->dataset->post();
        } catch (const Error& e) {
            if (d->dataset->isEditing()) d->dataset->cancel();
            prompt_.error(kCurErrorCaption, e.what());
        }
    }
}

// Only account20 fields are tracked. An unchanged value passes, and a new value of the right
// length becomes the accepted one. A wrong length is reported, the field goes back to the last
// accepted value and the focus returns to its edit. False stops left before the amount check and
// the handler.
bool TCurDocDialog::leaveAccount(const std::string& field) {
    const auto it = accepted_.find(field);
    if (it == accepted_.end()) return true;
    const std::string now = packet_->text(field);
    if (now == it->second) return true;
    if (CurAccountLengthOk(now)) {
        it->second = now;
        return true;
    }
    prompt_.beep();
    prompt_.error(kCurErrorCaption, kCurAccountLengthText);
    packet_->setText(field, it->second);
    if (QWidget* w = editOf(field)) w->setFocus();
    return false;
}

// False whenever the amount is too wide, even when nothing is said, so left skips the leave
// handler for that field.
bool TCurDocDialog::leaveAmount(const std::string& field) {
    if (!CurAmountTooWide(*packet_, field)) return true;
    // Said at once, the focus back on it and what was typed kept, unless the user is giving the
    // dialog up.
    if (QApplication::focusWidget() == cancel_ || !isVisible()) return false;
    prompt_.error(kCurErrorCaption, core::kAmountTooLargeText);
    focusEdit(editOf(field));
    return false;
}

// Ignored for an edit on a page not being edited, with no packet, or when the packet is not in
// edit state. Otherwise it runs the account check, the amount check and the layout's handler in
// that order, and the handler's errors become messages.
void TCurDocDialog::left(const std::string& page, const std::string& field) {
    if ((!page.empty() && page != page_) || packet_ == nullptr || !packet_->isEditing()) return;
    if (!leaveAccount(field) || !leaveAmount(field) || !layout_.leave) return;
    try {
        layout_.leave(*this, field);
    } catch (const Error& e) {
        prompt_.error(kCurErrorCaption, e.what());
    }
}

// Does nothing on nullptr, so a result of editOf can be passed straight in.
void TCurDocDialog::focusEdit(QWidget* w) {
    if (w == nullptr) return;
    // An edit on another page: that page first.
    if (tabs_ != nullptr)
        for (int i = 0; i < tabs_->count(); ++i)
            if (tabs_->widget(i)->isAncestorOf(w)) tabs_->setCurrentIndex(i);
    w->setFocus();
}

// Stops at the first failure, in this order: text outside windows-1251, a half-typed date, then,
// with every detail through checkBrowseMode, an over-wide amount in the packet, then one in any
// detail's rows, then the kind's own checks. An Error thrown by any of these also counts as a
// failure that names no field.
bool TCurDocDialog::trySave() {
    if (!codePage_->allFit()) return false;
    if (QLineEdit* date = binding_->unfinishedDate()) {
        prompt_.beep();
        prompt_.error(kCurErrorCaption, ui::unfinishedDateText(date->displayText()).toStdString());
        focusEdit(date);
        return false;
    }
    std::optional<CurCheckFailure> failure;
    QWidget* focus = nullptr;
    try {
        for (const auto& d : details_) d->dataset->checkBrowseMode();
        // Nothing wider than the amount column leaves the dialog, typed in an edit or a row.
        if (const std::optional<std::string> wide = CurTooWideAmount(*packet_))
            failure = CurCheckFailure{core::kAmountTooLargeText, *wide};
        for (const auto& d : details_) {
            if (failure) break;
            if (CurTooWideAmountInRows(*d->dataset)) {
                failure = CurCheckFailure{core::kAmountTooLargeText, {}};
                focus = d->grid;
            }
        }
        if (!failure)
            failure = RunCurChecks(
                *packet_,
                curDocChecks(layout_.dialog, layout_.callerChoosesPage ? page_ : std::string()));
    } catch (const Error& e) {
        failure = CurCheckFailure{e.what(), {}};
    }
    if (!failure) return true;
    if (focus == nullptr) focus = editOf(failure->field);
    // A field of a page not shown: that page's edit (focusEdit shows the page).
    for (const auto& [page, edits] : edits_)
        for (const auto& [name, w] : edits)
            if (focus == nullptr && !failure->field.empty() && equalNoCase(name, failure->field))
                focus = w;
    prompt_.error(kCurErrorCaption, failure->message);
    // focus stays nullptr when no field is named and no grid is chosen, and focusEdit then does
    // nothing.
    focusEdit(focus);
    return false;
}

}  // namespace lv::currency
