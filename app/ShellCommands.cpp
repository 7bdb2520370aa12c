#include "app/ShellCommands.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

class TDesktop final : public IDesktopServices {
public:
  // The help file is opened by the desktop's viewer for its kind; a topic is shown as the file itself.
  void ShowHelpContext(const std::string& helpFile, int) override { OpenFile(helpFile); }
  void ShowHelpContents(const std::string& helpFile) override { OpenFile(helpFile); }
  void CloseAllHelp() override {}
  void ShellOpen(const std::string& target) override {
    QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(target)));
  }
  void StartMixer() override {
    for (const char* mixer : {"pavucontrol", "gnome-control-center", "alsamixer"}) {
      if (QProcess::startDetached(QString::fromLatin1(mixer), {})) return;
    }
  }

private:
  static void OpenFile(const std::string& file) {
    const QString name = QString::fromStdString(file);
    if (QFileInfo::exists(name)) QDesktopServices::openUrl(QUrl::fromLocalFile(name));
  }
};

IDesktopServices* gServices = nullptr;

}  // namespace

void SetDesktopServices(IDesktopServices* services) { gServices = services; }

IDesktopServices& DesktopServices() {
  static TDesktop desktop;
  return gServices ? *gServices : desktop;
}

void RunShellOpen(const std::string& target) { DesktopServices().ShellOpen(target); }
