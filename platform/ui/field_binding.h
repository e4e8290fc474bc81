#pragma once
// Binds the edits of a form to the fields of a dataset, as data-aware controls do.
//
// Each widget shows its field of the current record and follows every move and change of the
// dataset. What the user types goes into the record at once: the first change puts the record
// into edit (Dataset::edit; an empty dataset gets a new record), and the record stays in edit
// until the form posts or cancels it; cancel() shows the old values again. Line edits, check
// boxes and combo boxes write only what the user does (a form sets the field, and the widget
// follows); text and date edits write any change, as Qt does not tell the user's apart there.
// A move of the dataset posts a pending edit, as every move does.
//
// Values: a line edit shows the field's text (numbers with '.', dates dd.mm.yyyy); on a number
// field it takes digits, a sign and one point or comma within the field's width, on a text
// field at most the field's length. A masked edit writes the mask's value (edit_mask.h). A check
// box writes a logical field, or one of two texts into a text field. A combo box's items stand
// for the texts in their data (Qt::UserRole), else for their own texts; an editable one writes
// what is typed. A date edit shows a null date as its minimum date, which a special value text
// shows blank (" " is set when the edit has none).
//
// Typed dates (bindDate): a line edit with the date mask "  .  .    ", in which the user types
// the digits. A blank edit empties the field; a whole valid date goes into the field as soon as
// it is typed; anything between (a date half typed, "31.02.2024") leaves the field as it was and
// is reported by dateUnfinished() when the edit is left, and by unfinishedDate() to a form that
// saves. F4 or Alt+Down, or the edit's button, opens a calendar at the date shown (today when
// there is none); the day chosen there goes in as if typed.
//
// Display formats: a line edit on a number field may show its value in a format ("0.00" for
// amounts, "0.0000" for rates) while it does not have the focus; with the focus it shows the
// value itself, so the user edits every digit that is there. The format only shows: the field
// keeps what was typed.

#include <QObject>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/ui/edit_mask.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QWidget;

namespace lv::ui {

// A number in a display format: the zeros after the point are decimals always shown, a '#'
// after them one shown when it is not zero ("0.00" → "1500.50", "0.##" → "1500.5"), rounded
// half away from zero at the last one, as the value's own decimal text reads (1.005 → "1.01").
// A format without a point shows a whole number; "" and a null value give the value's text.
QString formatNumber(const data::Value& v, QStringView format);

// The message for a date edit left with `text` (its mask's text) that is no whole date.
QString unfinishedDateText(const QString& text);

class FieldBinding : public QObject, private data::DatasetObserver {
    Q_OBJECT

  public:
    explicit FieldBinding(data::Dataset& ds, QObject* parent = nullptr);
    ~FieldBinding() override;

    void bind(QLineEdit* edit, std::string_view field);
    void bind(QLineEdit* edit, std::string_view field, const EditMask& mask);
    void bind(QPlainTextEdit* edit, std::string_view field);
    void bind(QTextEdit* edit, std::string_view field);
    void bind(QCheckBox* box, std::string_view field, const QString& checked = QStringLiteral("1"),
              const QString& unchecked = QString());
    void bind(QComboBox* box, std::string_view field);
    void bind(QDateEdit* edit, std::string_view field);
    void bindDate(QLineEdit* edit, std::string_view field);
    // The first date edit whose text is neither blank nor a whole valid date (null: none).
    QLineEdit* unfinishedDate() const;
    // Shows the bound line edit's number in the display format while it has no focus.
    void setDisplayFormat(QLineEdit* edit, const QString& format);

    // Read-only widgets show the record and take nothing.
    void setReadOnly(bool on);
    // Shows the current record in every widget.
    void refresh();

  signals:
    // A change could not go into the record (another user holds it, a value the field does not
    // take); the widget shows the field again.
    void editFailed(const QString& message);
    // A date edit was left with a date half typed or no date at all; the field kept its value.
    void dateUnfinished(QLineEdit* edit, const QString& message);

  private:
    enum class Kind { Line, Masked, Plain, Rich, Check, Combo, Date, TypedDate };
    struct Link {
        Kind kind;
        QWidget* widget;
        std::string field;
        EditMask mask;
        QString checked;
        QString unchecked;
        QString displayFormat;
    };

    void datasetEvent(data::Dataset& ds, data::DatasetEvent ev) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    Link& add(Kind kind, QWidget* widget, std::string_view field);
    void prepare(Link& link);
    void show(const Link& link);
    data::Value valueOf(const Link& link) const;
    void changed(const QWidget* widget);
    void forget(const QObject* widget);
    void focusMoved(const QWidget* from, const QWidget* to);
    bool dateWritable(const Link& link) const;
    void openCalendar(QLineEdit* edit);

    data::Dataset& ds_;
    std::vector<Link> links_;
    bool loading_ = false;
    bool readOnly_ = false;
    const QWidget* writing_ = nullptr;  // the widget whose change is being written
    bool followsFocus_ = false;
    data::ObserverConnection connection_;
};

}  // namespace lv::ui
