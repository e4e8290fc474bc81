#pragma once
// Gives the keyboard back when a window closes. With a window manager the window under a closed
// dialog gets the focus from it; without one (a bare X server, a kiosk session) nothing does,
// and the keys typed next go nowhere. Installed once on the application, this hands the focus
// to the modal dialog still open, or else to the window the closed one belonged to.

#include <QObject>

namespace lv::ui {

class FocusReturn : public QObject {
  public:
    // Installs the filter on the running application (once; it lives as long as the
    // application, or until deleted).
    static FocusReturn* install();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using QObject::QObject;
};

}  // namespace lv::ui
