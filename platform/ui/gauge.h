#pragma once
// A progress gauge: a sunken bar filled to the value, the percentage in the middle, drawn in the
// base colour over the filled portion and in the text colour over the rest.

#include <QWidget>

namespace lv::ui {

class Gauge : public QWidget {
    Q_OBJECT
  public:
    explicit Gauge(QWidget* parent = nullptr);

    int value() const { return value_; }
    // Kept within 0..100.
    void setValue(int percent);
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int value_ = 0;
};

}  // namespace lv::ui
