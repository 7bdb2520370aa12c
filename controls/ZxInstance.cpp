#include "controls/ZxInstance.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QWidget>

#include "controls/FormDraw.h"

namespace controls {

namespace {

constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 3000;

// The windows that may be found: the top-level widgets that are windows of their own (no pop-ups, tool
// tips or the desktop).
std::vector<QWidget*> Windows() {
  std::vector<QWidget*> out;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop || type == Qt::SplashScreen) continue;
    out.push_back(w);
  }
  return out;
}

uint64_t IdOf(QWidget* w) { return uint64_t(reinterpret_cast<uintptr_t>(w)); }
QWidget* WidgetOf(uint64_t id) {
  for (QWidget* w : Windows())
    if (IdOf(w) == id) return w;
  return nullptr;
}

uint64_t FindHere(const QString& className, const QString& title) {
  for (QWidget* w : Windows()) {
    if (!className.isEmpty() &&
        QString::fromLatin1(w->metaObject()->className()).compare(className, Qt::CaseInsensitive) != 0)
      continue;
    if (!title.isEmpty() && w->windowTitle() != title) continue;
    return IdOf(w);
  }
  return 0;
}

// The protocol: one line asks, one line answers. "FIND\t<class>\t<title>" answers the window's number (0
// for none); "ACTIVATE\t<number>" answers 1 when the window is there and was brought to the front.
QString Escape(QString s) { return s.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n"); }
QString Unescape(const QString& s) {
  QString out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const QChar c = s[++i];
      out += c == 't' ? QChar('\t') : c == 'n' ? QChar('\n') : c;
    } else {
      out += s[i];
    }
  }
  return out;
}

QString Answer(const QString& request) {
  const QStringList parts = request.split('\t');
  if (parts.size() == 3 && parts[0] == QStringLiteral("FIND"))
    return QString::number(FindHere(Unescape(parts[1]), Unescape(parts[2])));
  if (parts.size() == 2 && parts[0] == QStringLiteral("ACTIVATE")) {
    QWidget* w = WidgetOf(parts[1].toULongLong());
    if (w == nullptr) return QStringLiteral("0");
    BringInstanceWindowToFront(w);
    return QStringLiteral("1");
  }
  return QStringLiteral("0");
}

QString OwnSocketName() { return QString::fromStdString(InstanceSocketFolder()) + "/" + QString::number(getpid()); }

QPointer<QLocalServer>& Server() {
  static QPointer<QLocalServer> server;
  return server;
}

// Asks another program; an empty answer when it cannot be reached. A socket nobody listens on any more is
// removed.
QString Ask(const QString& socketPath, const QString& request) {
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(kConnectMs)) {
    const auto error = socket.error();
    if (error == QLocalSocket::ConnectionRefusedError || error == QLocalSocket::ServerNotFoundError)
      QFile::remove(socketPath);
    return QString();
  }
  socket.write((request + "\n").toUtf8());
  socket.flush();
  QByteArray line;
  while (!line.endsWith('\n')) {
    if (!socket.waitForReadyRead(kAnswerMs)) return QString();
    line += socket.readAll();
  }
  socket.disconnectFromServer();
  return QString::fromUtf8(line).trimmed();
}

std::vector<QString> OtherSockets() {
  std::vector<QString> out;
  if (InstanceSocketFolder().empty()) return out;
  const QDir folder(QString::fromStdString(InstanceSocketFolder()));
  const QString own = OwnSocketName();
  for (const QFileInfo& entry : folder.entryInfoList(QDir::System | QDir::Files, QDir::Time)) {
    if (entry.absoluteFilePath() == own) continue;
    bool number = false;
    entry.fileName().toLongLong(&number);
    if (number) out.push_back(entry.absoluteFilePath());
  }
  return out;
}

}  // namespace

std::string InstanceSocketFolder() {
  QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (base.isEmpty() || !QFileInfo(base).isDir()) {
    base = QDir::tempPath() + "/ro-zaru-" + QString::number(getuid());
    mkdir(base.toLocal8Bit().constData(), 0700);
  }
  const std::string folder = (base + "/ro-zaru-instances").toStdString();
  mkdir(folder.c_str(), 0700);
  // Only a folder of the user's own, that nobody else may enter, holds the sockets (a shared temporary
  // folder could hold one that another user made in its place).
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return std::string();
  if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) return std::string();
  return folder;
}

void ListenForInstanceQueries() {
  if (Server() || QCoreApplication::instance() == nullptr || InstanceSocketFolder().empty()) return;
  auto* server = new QLocalServer(QCoreApplication::instance());
  server->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = OwnSocketName();
  QLocalServer::removeServer(name);
  if (!server->listen(name)) {
    delete server;
    return;
  }
  QObject::connect(server, &QLocalServer::newConnection, server, [server] {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
        while (socket->canReadLine()) {
          const QString request = QString::fromUtf8(socket->readLine()).chopped(1);
          socket->write((Answer(request) + "\n").toUtf8());
          socket->flush();
        }
      });
    }
  });
  Server() = server;
  // The application object may outlive the program's end (it is never freed): the socket goes at exit, in
  // the process that made it only (not in a child forked from it).
  static std::string socketPath;
  static pid_t owner = 0;
  socketPath = name.toStdString();
  if (owner == 0) std::atexit([] {
      if (getpid() == owner) unlink(socketPath.c_str());
    });
  owner = getpid();
}

TInstanceWindow FindPrevInstance(const std::string& mainFormClassName, const std::string& aTitle) {
  if (mainFormClassName.empty() && aTitle.empty()) return {};
  const QString className = QString::fromStdString(mainFormClassName), title = QString::fromStdString(aTitle);
  if (const uint64_t here = FindHere(className, title)) return {std::string(), here};
  const QString request = "FIND\t" + Escape(className) + "\t" + Escape(title);
  for (const QString& socket : OtherSockets()) {
    const uint64_t id = Ask(socket, request).toULongLong();
    if (id != 0) return {socket.toStdString(), id};
  }
  return {};
}

bool ActivatePrevInstance(const std::string& mainFormClassName, const std::string& aTitle) {
  const TInstanceWindow found = FindPrevInstance(mainFormClassName, aTitle);
  if (!found) return false;
  if (found.server.empty()) {
    QWidget* w = WidgetOf(found.window);
    if (w == nullptr) return false;
    BringInstanceWindowToFront(w);
    return true;
  }
  return Ask(QString::fromStdString(found.server), "ACTIVATE\t" + QString::number(found.window)) == "1";
}

void BringInstanceWindowToFront(QWidget* window) {
  // The window's own top: a window owned by another is brought up through its owner.
  while (window->parentWidget() != nullptr) window = window->parentWidget()->window();
  if (window->isMinimized()) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
  } else if (!window->isVisible()) {
    ShowWinNoAnimate(window, SW_SHOWNOACTIVATE);
  }
  // The dialog the window last opened, when it is up and takes input, comes to the front in its place.
  QWidget* popup = QApplication::activeModalWidget();
  if (popup != nullptr && popup != window && popup->isVisible() && popup->isEnabled() &&
      popup->parentWidget() != nullptr && popup->parentWidget()->window() == window) {
    popup->raise();
    popup->activateWindow();
    return;
  }
  ActivateWindow(window);
}

}  // namespace controls
