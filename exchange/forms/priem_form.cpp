/*
 * The exchange summary dialog. Two scroll panels list the sent and received files as rows, each a
 * painted button and a label. addItem creates rows on demand, setItemState updates them, and each
 * panel is widened to fit its longest label. The expected order of calls is askToConnect, which
 * shows the dialog modally with connect and cancel buttons, then showProgress, which shows it
 * non-modally while rows, status and gauge are updated, then showFinal, which shows it modally
 * again with only "Закрыть". Every update while the dialog is visible pumps pending events, except
 * user input, so the dialog repaints during the exchange.
 */
#include "exchange/forms/priem_form.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "exchange/session/session_results.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/gauge.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/search_animation.h"

namespace lv::exchange {

namespace {

// The row pitch in pixels. Buttons are 34 px high and sit at y = 42·i − 34, so row 1 starts at 8.
constexpr int kRowHeight = 42;
// The smallest panel width. fitPanel only widens from here.
constexpr int kMinPanelWidth = 333;
constexpr const char* kNoDocuments = "Нет документов";

// Builds a QString from the view's pointer and length, so the text need not end with a NUL
// character.
QString qView(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

QColor colourOf(SummaryColour c) {
    switch (c) {
        case SummaryColour::Black:
            return Qt::black;
        case SummaryColour::Highlight:
            return QColor(0, 0, 128);
        case SummaryColour::Green:
            return QColor(0, 128, 0);
        case SummaryColour::Red:
            return QColor(255, 0, 0);
    }
    // Fallback for any value outside the four enumerators.
    return Qt::black;
}

QLabel* outcomeLabel(QWidget* parent, const char* name, const char* text, const QColor& colour) {
    // '\r' is removed so texts written with "\r\n" break on '\n' only, once per line.
    auto* l = new QLabel(QString::fromUtf8(text).remove(QLatin1Char('\r')), parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Outcome labels start hidden; showLabel and askToConnect decide which one appears.
    l->hide();
    return l;
}

}  // namespace

// ---- TRxSpeedButtonEx

TRxSpeedButtonEx::TRxSpeedButtonEx(QWidget* parent) : QWidget(parent) {
    // The 34×34 size matches the row layout in addItem.
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
}

void TRxSpeedButtonEx::setGlyph(SummaryGlyph g) {
    glyph_ = g;
    update();
}

// Text documents open only when a file reference is set and a handler is attached. Any other
// action does nothing.
void TRxSpeedButtonEx::click() {
    if (action_ == SummaryAction::ShowTextDoc) {
        if (!fileRef_.empty() && onTextDoc) onTextDoc(fileRef_);
    } else if (action_ == SummaryAction::ShowBankDocs) {
        if (onBankDocs) onBankDocs();
    }
}

void TRxSpeedButtonEx::mouseReleaseEvent(QMouseEvent* event) {
    // Acts on release, and only when the cursor is still inside the button, so dragging off the
    // button cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

void TRxSpeedButtonEx::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An inset of 1.5 px keeps the 1 px outline inside the widget.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(palette().color(QPalette::Button));
    p.drawRoundedRect(r, 4, 4);
    const QPointF c = r.center();
    switch (glyph_) {
        case SummaryGlyph::Minus:
            p.setPen(QPen(QColor(96, 96, 96), 4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(c.x() - 8, c.y()), QPointF(c.x() + 8, c.y()));
            break;
        case SummaryGlyph::InWork: {
            p.setPen(QPen(colourOf(SummaryColour::Highlight), 3, Qt::SolidLine, Qt::RoundCap));
            // Qt angles are in sixteenths of a degree and negative means clockwise: the arc starts
            // at 12 o'clock and runs 270° clockwise, and the arrowhead below sits at the top.
            p.drawArc(QRectF(c.x() - 9, c.y() - 9, 18, 18), 90 * 16, -270 * 16);
            QPainterPath head;
            head.moveTo(c.x(), c.y() - 13);
            head.lineTo(c.x() + 6, c.y() - 9);
            head.lineTo(c.x(), c.y() - 5);
            p.setBrush(colourOf(SummaryColour::Highlight));
            p.drawPath(head);
            break;
        }
        case SummaryGlyph::Good:
            p.setPen(QPen(colourOf(SummaryColour::Green), 4, Qt::SolidLine, Qt::RoundCap,
                          Qt::RoundJoin));
            p.drawPolyline(QPolygonF{QPointF(c.x() - 8, c.y()), QPointF(c.x() - 2, c.y() + 7),
                                     QPointF(c.x() + 9, c.y() - 8)});
            break;
        case SummaryGlyph::Bad:
            p.setPen(QPen(colourOf(SummaryColour::Red), 4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(c.x() - 7, c.y() - 7), QPointF(c.x() + 7, c.y() + 7));
            p.drawLine(QPointF(c.x() + 7, c.y() - 7), QPointF(c.x() - 7, c.y() + 7));
            break;
        case SummaryGlyph::Hand: {
            // An open palm: nothing there.
            p.setPen(QPen(QColor(150, 90, 40), 1.5));
            p.setBrush(QColor(250, 215, 170));
            p.drawRoundedRect(QRectF(c.x() - 7, c.y() - 2, 14, 12), 4, 4);
            // Four fingers 3.6 px apart. The outer two (i = 0 and i = 3) start 3 px lower.
            for (int i = 0; i < 4; ++i) {
                p.drawRoundedRect(
                    QRectF(c.x() - 7 + i * 3.6, c.y() - 11 + (i == 0 || i == 3 ? 3 : 0), 3.2, 11),
                    1.6, 1.6);
            }
            p.drawRoundedRect(QRectF(c.x() - 12, c.y() - 1, 6, 3.5), 1.7, 1.7);
            break;
        }
    }
}

// ---- TPriemForm

TPriemForm::TPriemForm(QWidget* parent)
    : QDialog(parent, ui::dialogFlags(ui::DialogFrame::TitleOnly)),
      peredLbl_(new QLabel(QStringLiteral("Отправлено"), this)),
      priemLbl_(new QLabel(QStringLiteral("Принято"), this)),
      statusLbl_(new QLabel(this)),
      gauge_(new ui::Gauge(this)),
      scroll1_(new QScrollArea(this)),
      scroll2_(new QScrollArea(this)),
      panel1_(new QWidget),
      panel2_(new QWidget),
      docLbl_(outcomeLabel(this, "DocRxLbl", "", colourOf(SummaryColour::Highlight))),
      errLbl_(
          outcomeLabel(this, "ErrRxLbl",
                       "Внимание !!!\r\nВ текущем сеансе\r\nсвязи были \r\nобнаружены \r\nошибки.",
                       colourOf(SummaryColour::Red))),
      badPriemLbl_(outcomeLabel(
          this, "BadPriemRxLbl",
          "Внимание !!!\r\nНе все файлы \r\nбыли приняты.\r\nПовторите \r\nсвязь с банком.",
          colourOf(SummaryColour::Red))),
      okLbl_(outcomeLabel(this, "OKRxLbl", "Сеанс связи прошел удачно.",
                          colourOf(SummaryColour::Green))),
      qBank_(new QCheckBox(QStringLiteral("Запросить спр-к банков"), this)),
      okBtn_(new QPushButton(QStringLiteral("Связаться с банком"), this)),
      cancelBtn_(new QPushButton(QStringLiteral("Отмена и проверка"), this)),
      closeBtn_(new QPushButton(QStringLiteral("Закрыть"), this)),
      animate_(new ui::SearchAnimation(this)) {
    setObjectName(QStringLiteral("PriemForm"));
    setWindowTitle(qView(kPriemFormCaption));
    peredLbl_->setObjectName(QStringLiteral("PeredRxLbl"));
    priemLbl_->setObjectName(QStringLiteral("PriemRxLbl"));
    statusLbl_->setObjectName(QStringLiteral("StatusRxLbl"));
    gauge_->setObjectName(QStringLiteral("StatusGauge"));
    scroll1_->setObjectName(QStringLiteral("ScrollBox1"));
    scroll2_->setObjectName(QStringLiteral("ScrollBox2"));
    panel1_->setObjectName(QStringLiteral("Panel1"));
    panel2_->setObjectName(QStringLiteral("Panel2"));
    qBank_->setObjectName(QStringLiteral("cbQBank"));
    qBank_->setToolTip(QStringLiteral("Запрос полного справочника банков"));
    qBank_->hide();
    okBtn_->setObjectName(QStringLiteral("OKBtn"));
    cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
    closeBtn_->setObjectName(QStringLiteral("CloseBtn"));
    animate_->setObjectName(QStringLiteral("Animate1"));
    for (QLabel* l : {peredLbl_, priemLbl_}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    // Each panel has a fixed size inside a non-resizable scroll area, so the size set by fitPanel
    // alone drives the scroll bars. It starts at one row's height plus 8.
    for (auto [area, panel] : {std::pair{scroll1_, panel1_}, std::pair{scroll2_, panel2_}}) {
        panel->setFixedSize(kMinPanelWidth, kRowHeight + 8);
        area->setWidget(panel);
        area->setWidgetResizable(false);
        area->setFixedSize(kMinPanelWidth + 24, 300);
        area->setBackgroundRole(QPalette::Base);
    }
    // The buttons stay hidden until askToConnect or showFinal needs them.
    for (QPushButton* b : {okBtn_, cancelBtn_, closeBtn_}) b->hide();
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
    // "Закрыть" ends with Accepted, the same result as "Связаться с банком".
    connect(closeBtn_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    auto* side = new QVBoxLayout;
    side->addWidget(animate_, 0, Qt::AlignHCenter);
    side->addSpacing(8);
    for (QLabel* l : {docLbl_, errLbl_, badPriemLbl_, okLbl_}) {
        l->setMinimumWidth(170);
        side->addWidget(l);
    }
    side->addWidget(qBank_);
    side->addStretch(1);
    for (QPushButton* b : {okBtn_, cancelBtn_, closeBtn_}) side->addWidget(b);

    auto* grid = new QGridLayout(this);
    grid->addWidget(peredLbl_, 0, 0);
    grid->addWidget(priemLbl_, 0, 1);
    grid->addWidget(scroll1_, 1, 0);
    grid->addWidget(scroll2_, 1, 1);
    grid->addLayout(side, 0, 2, 2, 1);
    grid->addWidget(statusLbl_, 2, 0, 1, 3);
    grid->addWidget(gauge_, 3, 0, 1, 3);
    // With SetFixedSize the dialog follows the layout's size hint as panels and labels grow.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // The animation runs until showFinal stops it.
    animate_->start();
}

TPriemForm::~TPriemForm() = default;

void TPriemForm::repaintNow() {
    // Nothing is pumped while the dialog is hidden. User input is excluded so clicks cannot act in
    // the middle of the exchange.
    if (!isVisible()) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TPriemForm::fitPanel(SummaryPanel p) {
    const auto& rs = rows(p);
    int width = kMinPanelWidth;
    // The width is the label's x of 50, plus the label width, plus 8. A 300 px label gives 358,
    // wider than 333.
    for (const Row& r : rs) width = std::max(width, 50 + r.label->sizeHint().width() + 8);
    // The height is 42 per row plus 8, for example 134 for three rows.
    panel(p)->setFixedSize(width, kRowHeight * static_cast<int>(rs.size()) + 8);
}

void TPriemForm::fillToSend(const std::vector<std::string>& fileNames) {
    peredLbl_->setText(QStringLiteral("Файлов для передачи: %1").arg(fileNames.size()));
    statusLbl_->setText(QStringLiteral("Обработка переданных файлов"));
    gauge_->setValue(0);
    if (fileNames.empty()) {
        // An empty list still shows one row, "Нет документов" with the open hand, at row 1.
        addItem(SummaryPanel::ToSend, 1, SummaryColour::Black, kNoDocuments, SummaryGlyph::Hand);
        return;
    }
    int i = 0;
    for (const std::string& name : fileNames) {
        // Rows are numbered from 1 in the order of the list.
        addItem(SummaryPanel::ToSend, ++i, SummaryColour::Black, toSendRowLabel(name),
                SummaryGlyph::Minus);
    }
}

void TPriemForm::beginReceivedList(int count) {
    priemLbl_->setText(QStringLiteral("Принято файлов: %1").arg(count));
    statusLbl_->setText(QStringLiteral("Обработка принятых файлов"));
    gauge_->setValue(0);
    // The counter is shared by both panels and reset only here, so -1 appends received rows
    // starting from row 1.
    rowCounter_ = 0;
    if (count == 0) {
        addItem(SummaryPanel::Received, -1, SummaryColour::Black, kNoDocuments, SummaryGlyph::Hand);
    }
    repaintNow();
}

int TPriemForm::addItem(SummaryPanel p, int index, SummaryColour colour, std::string_view caption,
                        SummaryGlyph glyph) {
    // -1 means the next row by the counter. For example, after the "no documents" placeholder the
    // counter is 1, so the next -1 row is row 2.
    if (index == -1) index = ++rowCounter_;
    // Zero or a negative index creates no row and is returned unchanged.
    if (index < 1) return index;
    auto& rs = rows(p);
    QWidget* host = panel(p);
    // Creates every missing row up to the index. Index 3 on an empty panel makes rows 1 to 3, and
    // rows 1 and 2 stay blank until they are filled.
    while (static_cast<int>(rs.size()) < index) {
        const int i = static_cast<int>(rs.size()) + 1;
        auto* b = new TRxSpeedButtonEx(host);
        b->setObjectName(QStringLiteral("RowBtn%1").arg(i));
        // Row i puts its button at y = 42·i − 34 and its label at 42·i − 26: 8 and 16 for row 1.
        b->move(8, kRowHeight * i - 34);
        // The lambdas read the form's callbacks when clicked, so showTextDoc and showBankDocs can
        // be set after the rows exist.
        b->onTextDoc = [this](const std::string& ref) {
            if (showTextDoc) showTextDoc(ref);
        };
        b->onBankDocs = [this] {
            if (showBankDocs) showBankDocs();
        };
        auto* l = new QLabel(host);
        l->setObjectName(QStringLiteral("RowLbl%1").arg(i));
        QFont f(QStringLiteral("Arial"));
        f.setBold(true);
        f.setPixelSize(13);
        l->setFont(f);
        l->move(50, kRowHeight * i - 26);
        b->show();
        l->show();
        rs.push_back({b, l});
    }
    Row& r = rs[static_cast<std::size_t>(index - 1)];
    r.button->setGlyph(glyph);
    r.label->setText(qView(caption));
    QPalette pal = r.label->palette();
    pal.setColor(QPalette::WindowText, colourOf(colour));
    r.label->setPalette(pal);
    r.label->adjustSize();
    fitPanel(p);
    repaintNow();
    return index;
}

void TPriemForm::setItemState(SummaryPanel p, int index, std::string_view fileRef,
                              SummaryAction action, SummaryColour colour, std::string_view hint,
                              std::string_view caption, SummaryGlyph glyph) {
    auto& rs = rows(p);
    // An index outside the existing rows is ignored, and no rows are created here.
    if (index < 1 || index > static_cast<int>(rs.size())) return;
    Row& r = rs[static_cast<std::size_t>(index - 1)];
    r.button->setGlyph(glyph);
    r.button->setAction(action);
    // An empty hint or caption keeps the old one, while the file reference and the action are
    // always replaced.
    if (!hint.empty()) r.button->setToolTip(qView(hint));
    r.button->setFileRef(std::string(fileRef));
    if (!caption.empty()) r.label->setText(qView(caption));
    QPalette pal = r.label->palette();
    pal.setColor(QPalette::WindowText, colourOf(colour));
    r.label->setPalette(pal);
    r.label->adjustSize();
    fitPanel(p);
    (p == SummaryPanel::ToSend ? scroll1_ : scroll2_)->ensureWidgetVisible(r.button, 0, 8);
    repaintNow();
}

void TPriemForm::setStatus(std::string_view text) {
    statusLbl_->setText(qView(text));
    repaintNow();
}

void TPriemForm::setGauge(int percent) {
    gauge_->setValue(percent);
    repaintNow();
}

void TPriemForm::setSentCounter(std::string_view text) {
    // Unlike setStatus, there is no repaint here, so the counter appears at the next event pump.
    peredLbl_->setText(qView(text));
}

void TPriemForm::setReceivedCounter(std::string_view text) {
    priemLbl_->setText(qView(text));
}

void TPriemForm::hideOutcome() {
    for (QLabel* l : {errLbl_, badPriemLbl_, okLbl_}) l->hide();
}

void TPriemForm::showLabel(SummaryLabel label) {
    // Only one outcome label is visible at a time.
    hideOutcome();
    switch (label) {
        case SummaryLabel::Errors:
            errLbl_->show();
            break;
        case SummaryLabel::IncompleteReception:
            badPriemLbl_->show();
            break;
        case SummaryLabel::Success:
            okLbl_->show();
            break;
    }
}

bool TPriemForm::askToConnect(std::string_view text, bool offerBankDirectory,
                              bool& requestBankDirectory) {
    docLbl_->setText(qView(text).remove(QLatin1Char('\r')));
    docLbl_->show();
    qBank_->setVisible(offerBankDirectory);
    okBtn_->show();
    cancelBtn_->show();
    okBtn_->setDefault(true);
    // Blocks until a button or the title bar closes the dialog. The checkbox counts only when it
    // was offered.
    const bool ok = exec() == QDialog::Accepted;
    requestBankDirectory = offerBankDirectory && qBank_->isChecked();
    return ok;
}

void TPriemForm::showProgress() {
    // The connect controls are hidden before the dialog is shown non-modally for the progress.
    for (QWidget* w : std::initializer_list<QWidget*>{okBtn_, cancelBtn_, qBank_, docLbl_}) {
        w->hide();
    }
    show();
    raise();
    repaintNow();
}

void TPriemForm::showFinal() {
    // The non-modal dialog is hidden first and then shown again as modal by exec, which waits for
    // "Закрыть".
    hide();
    animate_->stop();
    closeBtn_->show();
    closeBtn_->setDefault(true);
    qBank_->hide();
    exec();
}

// Returns null for any index outside 1 to rowCount.
TRxSpeedButtonEx* TPriemForm::rowButton(SummaryPanel p, int index) const {
    const auto& rs = rows(p);
    if (index < 1 || index > static_cast<int>(rs.size())) return nullptr;
    return rs[static_cast<std::size_t>(index - 1)].button;
}

QLabel* TPriemForm::rowLabel(SummaryPanel p, int index) const {
    const auto& rs = rows(p);
    if (index < 1 || index > static_cast<int>(rs.size())) return nullptr;
    return rs[static_cast<std::size_t>(index - 1)].label;
}

int TPriemForm::rowCount(SummaryPanel p) const {
    return static_cast<int>(rows(p).size());
}

}  // namespace lv::exchange
