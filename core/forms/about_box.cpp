/*
 * Builds and runs the about dialog from three widgets: a round animated icon, a panel that scrolls
 * pre-drawn text, and the dialog that stacks the fixed texts against the scrolling description.
 * Each animated widget owns a QTimer whose timeout advances a counter (a frame or a pixel offset)
 * and asks for a repaint; start, stop and running only drive that timer. The dialog starts the
 * icon and greeting timers in showEvent and starts the description timer only from a double-click
 * on the icon. It stops all three on hide and in its destructor. Double-clicks reach the dialog
 * through the widgets' onDoubleClick callbacks, which are set at the end of construction.
 */
#include "core/forms/about_box.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_position.h"

namespace lv::core {

// ---- the icon

AboutIcon::AboutIcon(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("ProgramIcon"));
    setToolTip(QString::fromUtf8(kAboutIconHint));
    setFixedSize(64, 64);
    timer_->setInterval(kFrameMs);
    QObject::connect(timer_, &QTimer::timeout, this, [this] {
        // Wraps after the last frame: with 8 frames, frame 7 goes back to 0, so one full turn of
        // the light takes 8 × 200 ms = 1.6 s.
        frame_ = (frame_ + 1) % kFrames;
        update();
    });
}

void AboutIcon::start() {
    timer_->start();
}
void AboutIcon::stop() {
    timer_->stop();
}
bool AboutIcon::running() const {
    return timer_->isActive();
}

void AboutIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insets 4 pixels on each side, so the 64×64 widget draws a 56×56 disc that leaves room for
    // the 2-pixel rim.
    const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    p.setPen(QPen(QColor(0, 51, 102), 2));
    p.setBrush(QColor(0, 82, 155));
    p.drawEllipse(r);
    // A light that goes round the emblem, one eighth of a turn a frame.
    p.setPen(QPen(QColor(255, 204, 0), 4, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree, counted counter-clockwise from three o'clock.
    // Frame 0 starts at 90° (the top), frame 1 at 45° and frame 2 at 0°; the start falls by 45° a
    // frame, so the light moves clockwise.
    const int start = 90 * 16 - frame_ * (360 / kFrames) * 16;
    // Drawn 3 pixels inside the disc, spanning 70° counter-clockwise from the start angle.
    p.drawArc(r.adjusted(3, 3, -3, -3), start, 70 * 16);
    QFont f = font();
    f.setBold(true);
    f.setPointSize(14);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, QStringLiteral("LV"));
}

void AboutIcon::mouseDoubleClickEvent(QMouseEvent* e) {
    e->accept();
    // The callback is optional: an empty std::function is skipped, and the event counts as handled
    // either way.
    if (onDoubleClick) onDoubleClick();
}

// ---- the scrolling panels

ScrollingText::ScrollingText(Direction direction, int stepMs, QWidget* parent)
    : QWidget(parent), direction_(direction), timer_(new QTimer(this)) {
    timer_->setInterval(stepMs);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { step(); });
    // paintEvent fills the whole widget with the window colour before drawing, so Qt need not
    // clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScrollingText::setLines(const std::vector<std::string>& lines) {
    lines_ = lines;
    // The picture is redrawn only here, so a change of font or palette made after this call shows
    // only at the next setLines.
    render();
    update();
}

void ScrollingText::start() {
    timer_->start();
}
void ScrollingText::stop() {
    timer_->stop();
}
bool ScrollingText::running() const {
    return timer_->isActive();
}

void ScrollingText::render() {
    const QFontMetrics fm(font());
    if (direction_ == Direction::Left) {
        // Leftward text is a single line. Only the first entry is drawn, and an empty list draws
        // an empty string.
        const QString text = ui::toQString(lines_.empty() ? std::string() : lines_.front());
        // Kept at least 1×1 even for empty text, so the painter below always has a non-null pixmap
        // to draw on.
        const int w = std::max(1, fm.horizontalAdvance(text));
        picture_ = QPixmap(w, std::max(1, fm.height()));
        picture_.fill(Qt::transparent);
        QPainter p(&picture_);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(0, fm.ascent(), text);
        return;
    }
    // Upward text stacks all lines one lineSpacing apart, in a picture as wide as the widest line.
    int w = 1;
    for (const std::string& line : lines_)
        w = std::max(w, fm.horizontalAdvance(ui::toQString(line)));
    const int lineHeight = fm.lineSpacing();
    picture_ = QPixmap(w, std::max(1, lineHeight * static_cast<int>(lines_.size())));
    picture_.fill(Qt::transparent);
    QPainter p(&picture_);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const QString line = ui::toQString(lines_[i]);
        // Centres each line in the picture: a 100-pixel line in a 300-pixel picture starts at x =
        // 100.
        const int x = (w - fm.horizontalAdvance(line)) / 2;
        p.drawText(x, static_cast<int>(i) * lineHeight + fm.ascent(), line);
    }
}

void ScrollingText::step() {
    // Once the text has gone out at one side it comes in again at the other.
    const int run =
        direction_ == Direction::Left ? width() + picture_.width() : height() + picture_.height();
    // The run spans from the text just outside one edge to just past the other. Take a leftward
    // panel 440 pixels wide and a picture 200 wide: the run is 640. Offset 0 paints at x = 440,
    // just off the right; offset 640 paints at x = -200, just off the left; the next step resets
    // to 0.
    offset_ = offset_ + 1 > run ? 0 : offset_ + 1;
    update();
}

void ScrollingText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (direction_ == Direction::Left) {
        // Centred vertically; x = width - offset moves the text one pixel left each step.
        p.drawPixmap(width() - offset_, (height() - picture_.height()) / 2, picture_);
    } else {
        // Centred horizontally; at offset 0 the picture's top sits on the bottom edge, so the text
        // rises into view.
        p.drawPixmap((width() - picture_.width()) / 2, height() - offset_, picture_);
    }
}

void ScrollingText::mouseDoubleClickEvent(QMouseEvent* e) {
    e->accept();
    if (onDoubleClick) onDoubleClick();
}

void ScrollingText::resizeEvent(QResizeEvent*) {
    // The picture does not depend on the widget's size, so a resize only repaints. The new width
    // or height enters the run at the next step.
    update();
}

// ---- the box

TAboutBox::TAboutBox(const AboutTexts& texts, QWidget* parent)
    : QDialog(parent, ui::dialogFlags()),
      icon_(new AboutIcon(this)),
      pages_(new QStackedWidget(this)),
      description_(new ScrollingText(ScrollingText::Direction::Up, kDescriptionStepMs, this)),
      greeting_(new ScrollingText(ScrollingText::Direction::Left, kGreetingStepMs, this)),
      version_(new QLabel(ui::toQString(texts.versionLine), this)),
      bankDirectory_(new QLabel(ui::toQString(texts.bankDirectoryLine), this)) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QString::fromUtf8(kAboutCaption));

    auto* product = new QLabel(QString::fromUtf8(kAboutProductName), this);
    product->setObjectName(QStringLiteral("ProductName"));
    QFont big = product->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.6);
    product->setFont(big);
    auto* bank = new QLabel(QString::fromUtf8(kAboutBankName), this);
    bank->setObjectName(QStringLiteral("BankName"));
    QFont bold = bank->font();
    bold.setBold(true);
    bank->setFont(bold);
    auto* system = new QLabel(QString::fromUtf8(kAboutSystemLine), this);
    system->setObjectName(QStringLiteral("Comments"));
    system->setWordWrap(true);
    version_->setObjectName(QStringLiteral("Version"));
    bankDirectory_->setObjectName(QStringLiteral("BankDirectory"));

    auto* textsPage = new QWidget(this);
    auto* textsLayout = new QVBoxLayout(textsPage);
    textsLayout->setContentsMargins(0, 0, 0, 0);
    // The fixed texts go top to bottom in this order, and the stretch below keeps them at the top
    // of the page.
    for (QWidget* w : {static_cast<QWidget*>(product), static_cast<QWidget*>(bank),
                       static_cast<QWidget*>(system), static_cast<QWidget*>(version_),
                       static_cast<QWidget*>(bankDirectory_)}) {
        textsLayout->addWidget(w);
    }
    textsLayout->addStretch();
    description_->setObjectName(QStringLiteral("SecretPanel1"));
    description_->setLines(texts.description);
    pages_->addWidget(textsPage);
    pages_->addWidget(description_);
    // Fixing the stack to the taller of the texts page and 150 pixels keeps the dialog the same
    // size whichever page shows. It also gives the description room to scroll.
    pages_->setFixedHeight(std::max(textsPage->sizeHint().height(), 150));

    auto* top = new QHBoxLayout;
    top->addWidget(icon_, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addWidget(pages_, 1);

    greeting_->setObjectName(QStringLiteral("GreetingPanel"));
    QFont greetingFont = greeting_->font();
    greetingFont.setBold(true);
    greeting_->setFont(greetingFont);
    // One line of the bold font plus 8 pixels, since the greeting scrolls leftward as a single
    // line.
    greeting_->setFixedHeight(QFontMetrics(greetingFont).height() + 8);
    greeting_->setLines({texts.greeting});

    auto* buttons = new QDialogButtonBox(this);
    // Made default so Enter closes the box. accepted() leads to QDialog::accept, which hides the
    // box and so stops the animations.
    ok_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok_->setObjectName(QStringLiteral("OKButton"));
    ok_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(greeting_);
    layout->addWidget(buttons);

    // Bound after every child exists, since the callbacks use pages_ and description_.
    icon_->onDoubleClick = [this] { ProgramIconDblClick(); };
    description_->onDoubleClick = [this] { SecretPanel1DblClick(); };
    // The width is fixed first and the height is taken from the layout at that width, so the box
    // cannot be resized.
    setFixedWidth(480);
    adjustSize();
    setFixedHeight(sizeHint().height());
}

TAboutBox::~TAboutBox() {
    // Stops every timer while the children still exist; the QObject parent destroys them
    // afterwards.
    stopAll();
}

bool TAboutBox::descriptionShown() const {
    return pages_->currentWidget() == description_;
}

void TAboutBox::ProgramIconDblClick() {
    // The panel's offset is not reset, so opening the description again resumes the scroll where
    // it stopped.
    pages_->setCurrentWidget(description_);
    description_->start();
}

void TAboutBox::SecretPanel1DblClick() {
    // Stopped before switching back, so the hidden panel takes no more timer steps.
    description_->stop();
    pages_->setCurrentIndex(0);
}

void TAboutBox::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The description is not started here; it starts only from a double-click on the icon.
    icon_->start();
    greeting_->start();
}

void TAboutBox::hideEvent(QHideEvent* e) {
    // Stops the timers first, then passes the event on. This also runs when exec ends through
    // accept or reject.
    stopAll();
    QDialog::hideEvent(e);
}

void TAboutBox::stopAll() {
    icon_->stop();
    greeting_->stop();
    description_->stop();
}

void showAboutBox(QWidget* parent, const AboutTexts& texts) {
    // A local dialog: exec blocks until the dialog is closed, and the dialog is destroyed, with
    // its timers stopped, when this function returns.
    TAboutBox box(texts, parent);
    ui::centreOnScreen(&box);
    box.exec();
}

}  // namespace lv::core
