#include "platform/ui/field_binding.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTextEdit>
#include <algorithm>
#include <exception>
#include <optional>

#include "platform/base/error.h"
#include "platform/ui/qt_text.h"

namespace lv::ui {

namespace {

// The QLineEdit default: no limit of our own set yet.
constexpr int kNoMaxLength = 32767;

// The date mask of the typed dates: two digits of the day, of the month, four of the year.
constexpr const char* kTypedDateMask = "!99/99/0000;1; ";

const EditMask& typedDateMask() {
    static const EditMask mask{QString::fromLatin1(kTypedDateMask)};
    return mask;
}

// The date a typed date edit holds: none when blank or not a whole valid date.
std::optional<Date> typedDate(const QLineEdit& edit) {
    return Date::parseDots(toStd(typedDateMask().valueOf(edit).trimmed()));
}

}  // namespace

QString formatNumber(const data::Value& v, QStringView format) {
    if (format.isEmpty() || v.isNull()) return QString::fromStdString(v.asText());
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    int always = 0;
    int optional = 0;
    if (point >= 0)
        for (const QChar c : format.mid(point + 1)) {
            if (c == QLatin1Char('0') && optional == 0)
                ++always;
            else if (c == QLatin1Char('#'))
                ++optional;
            else
                break;
        }
    const int scale = always + optional;
    // A float rounds as its decimal text reads (1.005 stays 1.005, not 1.00499...).
    const std::string own = v.asText();
    const bool plain =
        v.kind() == data::Value::Kind::Float && own.find_first_of("eE") == std::string::npos;
    const data::Decimal d = plain ? data::Value::text(own).asDecimal(scale) : v.asDecimal(scale);
    const std::uint64_t magnitude =
        d.units < 0 ? 0 - static_cast<std::uint64_t>(d.units) : static_cast<std::uint64_t>(d.units);
    QString digits = QString::number(magnitude).rightJustified(scale + 1, QLatin1Char('0'));
    QString whole = digits.left(digits.size() - scale);
    QString fraction = digits.right(scale);
    while (fraction.size() > always && fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    QString text = d.units < 0 ? QStringLiteral("-") + whole : whole;
    if (!fraction.isEmpty()) text += QLatin1Char('.') + fraction;
    return text;
}

FieldBinding::FieldBinding(data::Dataset& ds, QObject* parent) : QObject(parent), ds_(ds) {
    connection_ = ds_.addObserver(this);
}

FieldBinding::~FieldBinding() = default;

FieldBinding::Link& FieldBinding::add(Kind kind, QWidget* widget, std::string_view field) {
    links_.push_back(
        Link{kind, widget, std::string(field), EditMask(), QString(), QString(), QString()});
    connect(widget, &QObject::destroyed, this, [this](QObject* w) { forget(w); });
    return links_.back();
}

void FieldBinding::bind(QLineEdit* edit, std::string_view field) {
    Link& link = add(Kind::Line, edit, field);
    prepare(link);
    connect(edit, &QLineEdit::textEdited, this, [this, edit] { changed(edit); });
    show(link);
}

void FieldBinding::bind(QLineEdit* edit, std::string_view field, const EditMask& mask) {
    Link& link = add(Kind::Masked, edit, field);
    link.mask = mask;
    mask.applyTo(*edit);
    connect(edit, &QLineEdit::textEdited, this, [this, edit] { changed(edit); });
    show(link);
}

void FieldBinding::bind(QPlainTextEdit* edit, std::string_view field) {
    show(add(Kind::Plain, edit, field));
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] { changed(edit); });
}

void FieldBinding::bind(QTextEdit* edit, std::string_view field) {
    edit->setAcceptRichText(false);
    show(add(Kind::Rich, edit, field));
    connect(edit, &QTextEdit::textChanged, this, [this, edit] { changed(edit); });
}

void FieldBinding::bind(QCheckBox* box, std::string_view field, const QString& checked,
                        const QString& unchecked) {
    Link& link = add(Kind::Check, box, field);
    link.checked = checked;
    link.unchecked = unchecked;
    connect(box, &QCheckBox::clicked, this, [this, box] { changed(box); });
    show(link);
}

void FieldBinding::bind(QComboBox* box, std::string_view field) {
    show(add(Kind::Combo, box, field));
    connect(box, &QComboBox::activated, this, [this, box] { changed(box); });
    if (box->isEditable()) {
        connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, box] { changed(box); });
    }
}

void FieldBinding::bind(QDateEdit* edit, std::string_view field) {
    if (edit->specialValueText().isEmpty()) edit->setSpecialValueText(QStringLiteral(" "));
    show(add(Kind::Date, edit, field));
    connect(edit, &QDateEdit::dateChanged, this, [this, edit] { changed(edit); });
}

QString unfinishedDateText(const QString& text) {
    return QStringLiteral("Неверная дата «") + text.trimmed() +
           QStringLiteral("». Введите дату полностью, в виде ДД.ММ.ГГГГ, или очистите поле.");
}

void FieldBinding::bindDate(QLineEdit* edit, std::string_view field) {
    Link& link = add(Kind::TypedDate, edit, field);
    link.mask = typedDateMask();
    link.mask.applyTo(*edit);
    connect(edit, &QLineEdit::textEdited, this, [this, edit] {
        // Half a date goes nowhere: the field keeps its value until the date is whole.
        const auto it = std::find_if(links_.begin(), links_.end(),
                                     [edit](const Link& l) { return l.widget == edit; });
        if (it != links_.end() && dateWritable(*it)) changed(edit);
    });
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
        if (edit->isReadOnly() || readOnly_) return;
        const auto it = std::find_if(links_.begin(), links_.end(),
                                     [edit](const Link& l) { return l.widget == edit; });
        if (it != links_.end() && !dateWritable(*it))
            emit dateUnfinished(edit, unfinishedDateText(edit->displayText()));
    });
    auto* calendar = new QAction(edit->style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                 QStringLiteral("Календарь (F4)"), edit);
    edit->addAction(calendar, QLineEdit::TrailingPosition);
    edit->installEventFilter(this);
    connect(calendar, &QAction::triggered, this, [this, edit] { openCalendar(edit); });
    show(link);
}

bool FieldBinding::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool opens = (key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier) ||
                           (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier);
        if (opens)
            for (const Link& link : links_)
                if (link.widget == watched && link.kind == Kind::TypedDate) {
                    openCalendar(static_cast<QLineEdit*>(link.widget));
                    return true;
                }
    }
    return QObject::eventFilter(watched, event);
}

bool FieldBinding::dateWritable(const Link& link) const {
    const auto* edit = static_cast<const QLineEdit*>(link.widget);
    return link.mask.isBlank(edit->displayText()) || typedDate(*edit).has_value();
}

QLineEdit* FieldBinding::unfinishedDate() const {
    for (const Link& link : links_)
        if (link.kind == Kind::TypedDate && !dateWritable(link) && link.widget->isEnabled())
            return static_cast<QLineEdit*>(link.widget);
    return nullptr;
}

void FieldBinding::openCalendar(QLineEdit* edit) {
    if (edit->isReadOnly() || readOnly_) return;
    auto* popup = new QCalendarWidget(edit);
    popup->setObjectName(QStringLiteral("Calendar"));
    popup->setWindowFlags(Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setGridVisible(true);
    const std::optional<Date> shown = typedDate(*edit);
    popup->setSelectedDate(shown ? toQDate(*shown) : QDate::currentDate());
    const auto take = [this, edit, popup](QDate day) {
        typedDateMask().show(*edit, day.toString(QStringLiteral("dd.MM.yyyy")));
        changed(edit);
        popup->close();
        edit->setFocus();
    };
    connect(popup, &QCalendarWidget::activated, this, take);
    connect(popup, &QCalendarWidget::clicked, this, take);
    popup->move(edit->mapToGlobal(QPoint(0, edit->height())));
    popup->show();
    popup->setFocus();
}

void FieldBinding::setDisplayFormat(QLineEdit* edit, const QString& format) {
    for (Link& link : links_) {
        if (link.widget != edit || link.kind != Kind::Line) continue;
        link.displayFormat = format;
        if (!followsFocus_ && qApp != nullptr) {
            // After the widgets' own focus events: an edit left has finished its editing.
            connect(qApp, &QApplication::focusChanged, this,
                    [this](QWidget* from, QWidget* to) { focusMoved(from, to); });
            followsFocus_ = true;
        }
        show(link);
    }
}

void FieldBinding::focusMoved(const QWidget* from, const QWidget* to) {
    for (const Link& link : links_) {
        if (link.displayFormat.isEmpty() || (link.widget != from && link.widget != to)) continue;
        auto* edit = static_cast<QLineEdit*>(link.widget);
        const QString before = edit->text();
        show(link);
        // Entering an edit whose text changed to the value itself: it stands ready to be
        // replaced, as an edit entered with Tab does.
        if (link.widget == to && edit->text() != before) edit->selectAll();
    }
}

void FieldBinding::setReadOnly(bool on) {
    readOnly_ = on;
    for (const Link& link : links_) {
        if (auto* line = qobject_cast<QLineEdit*>(link.widget)) {
            line->setReadOnly(on);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(link.widget)) {
            plain->setReadOnly(on);
        } else if (auto* rich = qobject_cast<QTextEdit*>(link.widget)) {
            rich->setReadOnly(on);
        } else if (auto* date = qobject_cast<QDateEdit*>(link.widget)) {
            date->setReadOnly(on);
        } else {
            link.widget->setEnabled(!on);
        }
    }
}

void FieldBinding::refresh() {
    for (const Link& link : links_) show(link);
}

// Limits a line edit to what its field takes, once the field is known.
void FieldBinding::prepare(Link& link) {
    auto* edit = static_cast<QLineEdit*>(link.widget);
    const int f = ds_.isOpen() ? ds_.fieldIndex(link.field) : -1;
    if (f < 0) return;
    const data::FieldDef& def = ds_.fieldDefs()[static_cast<std::size_t>(f)];
    if (def.type == data::FieldType::Text && def.length > 0 && edit->maxLength() == kNoMaxLength) {
        edit->setMaxLength(def.length);
    }
    if (data::isNumberType(def.type) && edit->validator() == nullptr) {
        // A key that cannot be part of the number is refused as it is typed, not reported
        // afterwards. A field without a declared width (a packet's r8 or i4) takes any length.
        QString pattern;
        if (def.length > 0) {
            const int decimals = def.decimals;
            const int whole = std::max(1, def.length - (decimals > 0 ? decimals + 1 : 0));
            pattern = QStringLiteral("-?\\d{0,%1}").arg(whole);
            if (decimals > 0) pattern += QStringLiteral("([.,]\\d{0,%1})?").arg(decimals);
        } else {
            pattern = def.type == data::FieldType::Float ? QStringLiteral("-?\\d*([.,]\\d*)?")
                                                         : QStringLiteral("-?\\d*");
        }
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    }
}

void FieldBinding::show(const Link& link) {
    const bool was = std::exchange(loading_, true);
    const int f = ds_.isOpen() ? ds_.fieldIndex(link.field) : -1;
    const data::Value v = f >= 0 ? ds_.value(f) : data::Value();
    const QString text = QString::fromStdString(v.asText());
    switch (link.kind) {
        case Kind::Line:
            static_cast<QLineEdit*>(link.widget)
                ->setText(
                    link.displayFormat.isEmpty() || link.widget->hasFocus() || f < 0 ||
                            !data::isNumberType(ds_.fieldDefs()[static_cast<std::size_t>(f)].type)
                        ? text
                        : formatNumber(v, link.displayFormat));
            break;
        case Kind::Masked:
            link.mask.show(*static_cast<QLineEdit*>(link.widget), text);
            break;
        case Kind::Plain:
            static_cast<QPlainTextEdit*>(link.widget)->setPlainText(text);
            break;
        case Kind::Rich:
            static_cast<QTextEdit*>(link.widget)->setPlainText(text);
            break;
        case Kind::Check: {
            const bool logical = f >= 0 && ds_.fieldDefs()[static_cast<std::size_t>(f)].type ==
                                               data::FieldType::Logical;
            static_cast<QCheckBox*>(link.widget)
                ->setChecked(logical ? v.asBool() : text.trimmed() == link.checked.trimmed());
            break;
        }
        case Kind::Combo: {
            auto* box = static_cast<QComboBox*>(link.widget);
            int found = -1;
            for (int i = 0; i < box->count() && found < 0; ++i) {
                const QVariant data = box->itemData(i);
                const QString item = data.isValid() ? data.toString() : box->itemText(i);
                if (item.trimmed() == text.trimmed()) found = i;
            }
            box->setCurrentIndex(found);
            if (found < 0 && box->isEditable()) box->setEditText(text);
            break;
        }
        case Kind::Date: {
            auto* edit = static_cast<QDateEdit*>(link.widget);
            edit->setDate(v.isNull() ? edit->minimumDate() : toQDate(v.asDate()));
            break;
        }
        case Kind::TypedDate:
            link.mask.show(*static_cast<QLineEdit*>(link.widget),
                           v.isNull() ? QString() : QString::fromStdString(v.asDate().toDots()));
            break;
    }
    loading_ = was;
}

data::Value FieldBinding::valueOf(const Link& link) const {
    switch (link.kind) {
        case Kind::Line: {
            QString text = static_cast<QLineEdit*>(link.widget)->text();
            const int f = ds_.fieldIndex(link.field);
            if (f >= 0 && data::isNumberType(ds_.fieldDefs()[static_cast<std::size_t>(f)].type)) {
                text = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
                // What is typed so far may be no number yet ("-", "."): the field is empty.
                if (!text.contains(QRegularExpression(QStringLiteral("\\d")))) return {};
            }
            return data::Value::text(toStd(text));
        }
        case Kind::Masked:
            return data::Value::text(
                toStd(link.mask.valueOf(*static_cast<QLineEdit*>(link.widget))));
        case Kind::Plain:
            return data::Value::text(
                toStd(static_cast<QPlainTextEdit*>(link.widget)->toPlainText()));
        case Kind::Rich:
            return data::Value::text(toStd(static_cast<QTextEdit*>(link.widget)->toPlainText()));
        case Kind::Check: {
            const bool on = static_cast<QCheckBox*>(link.widget)->isChecked();
            const int f = ds_.fieldIndex(link.field);
            if (f >= 0 &&
                ds_.fieldDefs()[static_cast<std::size_t>(f)].type == data::FieldType::Logical) {
                return data::Value::boolean(on);
            }
            return data::Value::text(toStd(on ? link.checked : link.unchecked));
        }
        case Kind::Combo: {
            auto* box = static_cast<QComboBox*>(link.widget);
            const int i = box->currentIndex();
            if (box->isEditable() && (i < 0 || box->currentText() != box->itemText(i))) {
                return data::Value::text(toStd(box->currentText()));
            }
            if (i < 0) return {};
            const QVariant data = box->itemData(i);
            return data::Value::text(toStd(data.isValid() ? data.toString() : box->itemText(i)));
        }
        case Kind::Date: {
            auto* edit = static_cast<QDateEdit*>(link.widget);
            if (edit->date() == edit->minimumDate() && !edit->specialValueText().isEmpty()) {
                return {};
            }
            return data::Value::date(toDate(edit->date()));
        }
        case Kind::TypedDate: {
            const std::optional<Date> d = typedDate(*static_cast<QLineEdit*>(link.widget));
            return d ? data::Value::date(*d) : data::Value();
        }
    }
    return {};
}

void FieldBinding::changed(const QWidget* widget) {
    if (loading_) return;
    const auto it = std::find_if(links_.begin(), links_.end(),
                                 [widget](const Link& l) { return l.widget == widget; });
    if (it == links_.end()) return;
    const Link& link = *it;
    const int f = ds_.isOpen() ? ds_.fieldIndex(link.field) : -1;
    if (f < 0 || readOnly_) {
        show(link);
        return;
    }
    // The value is taken before edit(): edit() rereads the record and its events refresh the
    // other widgets, not this one.
    const data::Value v = valueOf(link);
    writing_ = widget;
    try {
        if (!ds_.isEditing()) ds_.edit();
        ds_.setValue(f, v);
        writing_ = nullptr;
    } catch (const Error& e) {
        writing_ = nullptr;
        show(link);
        emit editFailed(QString::fromStdString(e.what()));
    }
}

void FieldBinding::forget(const QObject* widget) {
    links_.erase(std::remove_if(links_.begin(), links_.end(),
                                [widget](const Link& l) { return l.widget == widget; }),
                 links_.end());
}

void FieldBinding::datasetEvent(data::Dataset&, data::DatasetEvent ev) {
    if (ev == data::DatasetEvent::Opened) {
        for (Link& link : links_) {
            if (link.kind == Kind::Line) prepare(link);
        }
    }
    for (const Link& link : links_) {
        if (link.widget != writing_) show(link);
    }
}

}  // namespace lv::ui
