#include "app/FileDrops.h"

#include <sys/stat.h>
#include <QMimeData>
#include <QSysInfo>
#include <QUrl>

namespace {

// A file URL names a file of this machine when it names no host, "localhost" or this machine's name
// (some file managers write it); another host's file is not ours to open.
bool NamesThisMachine(const QUrl& url) {
  const QString host = url.host();
  return host.isEmpty() || host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
         host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<std::string> DraggedLocalFiles(const QMimeData& data) {
  std::vector<std::string> files;
  if (!data.hasUrls()) return files;
  for (const QUrl& url : data.urls()) {
    if (!url.isLocalFile() || !NamesThisMachine(url)) continue;
    // The path's own bytes, whatever their encoding: a name that is not UTF-8 still names its file.
    const std::string path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
    if (path.empty() || path[0] != '/' || IsFolder(path)) continue;
    files.push_back(path);
  }
  return files;
}

Qt::DropAction FileDropAction(Qt::DropActions offered) {
  if (offered & Qt::CopyAction) return Qt::CopyAction;
  if (offered & Qt::LinkAction) return Qt::LinkAction;
  return Qt::IgnoreAction;
}
