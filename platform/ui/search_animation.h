#pragma once
// The "searching" picture of the progress window: a magnifying glass circling over a stack of
// papers. The frame follows the clock, so a window repainted by busy code without returning to
// the event loop still shows it moving; a timer animates it while the event loop runs.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace lv::ui {

class SearchAnimation : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kFrames = 24;
    static constexpr int kFrameMs = 60;

    explicit SearchAnimation(QWidget* parent = nullptr);

    void start();
    void stop();
    bool isRunning() const { return running_; }
    // 0..kFrames-1: the frame painted next.
    int frame() const;

    QSize sizeHint() const override { return {72, 64}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    bool running_ = false;
    int stoppedFrame_ = 0;
};

}  // namespace lv::ui
