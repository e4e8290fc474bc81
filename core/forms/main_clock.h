#pragma once
// The analog clock at the right of the main window's speed bar.

#include <QTime>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace lv::core {

class TMainClock : public QWidget {
    Q_OBJECT
  public:
    using Clock = std::function<QTime()>;
    // Shows the time of `clock` (the computer's clock unless a test gives another).
    explicit TMainClock(QWidget* parent = nullptr, Clock clock = &QTime::currentTime);

    QSize sizeHint() const override { return {40, 40}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Clock clock_;
    QTimer timer_;
};

}  // namespace lv::core
