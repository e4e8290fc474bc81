#pragma once
// TfrmTitul: the title picture shown while the program starts, stretched over the whole window.

#include <QDialog>

class QLabel;

namespace lv::core {

class TfrmTitul : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmTitul(QWidget* parent = nullptr);
    ~TfrmTitul() override;

    QLabel* Image1() const { return image_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QLabel* image_;
};

}  // namespace lv::core
