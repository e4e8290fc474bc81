#pragma once
// TAboutBox "О программе ": the product and the bank, the version of the program file and the
// last change of the bank directory; an animated program icon, whose double-click brings up
// the scrolling description panel (a double-click on the panel stops it and brings the texts
// back); a greeting that scrolls endlessly along the bottom. The animations run only while the
// box is shown: hiding or closing it stops every timer, and each step repaints one small panel
// from a picture drawn once, so the box costs little processor time while it is open.

#include <QDialog>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "core/menus/about_info.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace lv::core {

// The program icon drawn in frames, one every 200 ms while running.
class AboutIcon : public QWidget {
  public:
    static constexpr int kFrameMs = 200;
    static constexpr int kFrames = 8;
    explicit AboutIcon(QWidget* parent);
    void start();
    void stop();
    bool running() const;
    int frame() const { return frame_; }
    std::function<void()> onDoubleClick;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

  private:
    QTimer* timer_;
    int frame_ = 0;
};

// Text moved one pixel a step, endlessly: a line from right to left, or lines from the bottom
// up. The text is drawn once into a picture; a step only moves where it is painted.
class ScrollingText : public QWidget {
  public:
    enum class Direction { Left, Up };
    ScrollingText(Direction direction, int stepMs, QWidget* parent);
    void setLines(const std::vector<std::string>& lines);
    void start();
    void stop();
    bool running() const;
    int offset() const { return offset_; }
    std::function<void()> onDoubleClick;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

  private:
    void step();
    void render();

    Direction direction_;
    QTimer* timer_;
    std::vector<std::string> lines_;
    QPixmap picture_;
    int offset_ = 0;
};

class TAboutBox : public QDialog {
  public:
    static constexpr int kGreetingStepMs = 5;
    static constexpr int kDescriptionStepMs = 40;

    explicit TAboutBox(const AboutTexts& texts, QWidget* parent = nullptr);
    ~TAboutBox() override;

    AboutIcon* ProgramIcon() const { return icon_; }
    ScrollingText* SecretPanel1() const { return description_; }
    ScrollingText* GreetingPanel() const { return greeting_; }
    QLabel* Version() const { return version_; }
    QLabel* BankDirectory() const { return bankDirectory_; }
    QPushButton* OKButton() const { return ok_; }
    // True while the description panel is up in place of the texts.
    bool descriptionShown() const;

    void ProgramIconDblClick();
    void SecretPanel1DblClick();

  protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

  private:
    void stopAll();

    AboutIcon* icon_;
    QStackedWidget* pages_;
    ScrollingText* description_;
    ScrollingText* greeting_;
    QLabel* version_;
    QLabel* bankDirectory_;
    QPushButton* ok_;
};

// Shows the box modally.
void showAboutBox(QWidget* parent, const AboutTexts& texts);

}  // namespace lv::core
