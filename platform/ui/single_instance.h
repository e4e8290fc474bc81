#pragma once
// One running program per user. The first start takes an exclusive lock on a file in the user's
// private runtime folder and listens on a local socket; a later start fails to take the lock
// (two starts at the same moment cannot both get it) and asks the running program, through the
// socket, to bring its main window to the front. No file of the workspace is touched.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace lv::ui {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // `name` names the program ("LV"); `runtimeDir` holds the lock file and the socket (empty:
    // the user's runtime folder, created private when missing).
    explicit SingleInstance(const QString& name, const QString& runtimeDir = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the only running program. Only the first call tries.
    bool acquire();
    bool isPrimary() const { return lockFd_ >= 0; }

    // In the primary process: called when another start asks for the window.
    void onActivationRequest(std::function<void()> handler) { handler_ = std::move(handler); }

    // In a second process: asks the primary one to show its window. False when it could not be
    // reached within the time-out.
    bool requestActivation(int timeoutMs = 2000) const;

    QString lockFilePath() const;
    QString serverName() const;

  private:
    void listen();

    QString name_;
    QString dir_;
    int lockFd_ = -1;
    bool tried_ = false;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> handler_;
};

// The user's private runtime folder ($XDG_RUNTIME_DIR, or a 0700 folder of the user in /tmp).
QString userRuntimeDir();

}  // namespace lv::ui
