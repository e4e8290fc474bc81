#pragma once
// TStatusForm: the shared progress window (archiving, start-up checks, exchange). Stays on top,
// centred, no border icons; a gauge 0..100, a label and the "searching" animation. One user at a
// time creates it, sets caption, label and gauge, and frees it; QtPrompt drives it through
// statusFormFactory().

#include <QDialog>

#include "platform/ui/progress_window.h"

namespace lv::ui {
class Gauge;
class HoverLabel;
class SearchAnimation;
}  // namespace lv::ui

namespace lv::core {

class TStatusForm : public QDialog, public lv::ui::ProgressWindow {
    Q_OBJECT
  public:
    explicit TStatusForm(QWidget* parent = nullptr);
    ~TStatusForm() override;

    lv::ui::Gauge* StatusGauge() const { return gauge_; }
    lv::ui::HoverLabel* StatusRxLbl() const { return label_; }
    lv::ui::SearchAnimation* StatusAnimate() const { return animation_; }

    void setProgressCaption(const QString& caption) override;
    void setProgressLabel(const QString& label) override;
    void setProgressPercent(int percent) override;
    void showProgress() override;
    QWidget* progressWidget() override { return this; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void refresh();

    lv::ui::Gauge* gauge_;
    lv::ui::HoverLabel* label_;
    lv::ui::SearchAnimation* animation_;
};

// The progress window of QtPrompt.
lv::ui::ProgressWindowFactory statusFormFactory();

}  // namespace lv::core
