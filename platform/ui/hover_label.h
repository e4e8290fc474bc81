#pragma once
// A label whose text takes the highlight colour while the mouse is over it and turns black again
// when the mouse leaves.

#include <QLabel>

namespace lv::ui {

class HoverLabel : public QLabel {
    Q_OBJECT
  public:
    explicit HoverLabel(QWidget* parent = nullptr);

    bool highlighted() const { return highlighted_; }

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void setHighlighted(bool on);

    bool highlighted_ = false;
};

}  // namespace lv::ui
