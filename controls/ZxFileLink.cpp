/*
 * Builds and removes desktop-entry launchers. SpecialFolderPath maps a special-folder number to a
 * folder given by QStandardPaths, and FileLinkPath appends the link name and ".desktop".
 * CreateFileLink composes the whole entry text in memory, then makes the folder, saves the bytes
 * and sets the permissions. An executable regular file gets an Application entry with Exec and
 * Path; any other file gets a Link entry with a file URL. DeleteFileLink removes the same path,
 * and failures surface as EOSError carrying an errno code.
 */
#include "controls/ZxFileLink.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <cstring>

#include "controls/FormUtils.h"
#include "controls/ZxFileUtil.h"
#include "platform/base/SaveBytes.h"

namespace controls {

namespace {

// The message joins the description with strerror's text for the code, and the code itself travels
// in the exception as well.
[[noreturn]] void Fail(const std::string& what, int code) { throw EOSError(what + ": " + std::strerror(code), code); }

// A value of the string kinds of a desktop entry: backslash, line breaks and tabs written as escapes.
std::string EscapeValue(const std::string& value) {
  // Each character is handled on its own, so a tab in "A<tab>B" becomes a backslash and a 't',
  // keeping the value on one line of the entry.
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// One argument of an Exec line, always quoted: within the quotes '"', '`', '$' and '\' take a backslash,
// and '%' is doubled (a lone one would start a field code).
std::string QuoteExecArgument(const std::string& argument) {
  // Each character is copied after its optional prefix: 50%$x becomes "50%%\$x" with the
  // surrounding quotes.
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

// The text after the last '/', or the whole string when it has none.
std::string LastComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string SpecialFolderPath(int specialFolder) {
  QString folder;
  switch (specialFolder) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
    case CSIDL_COMMON_DESKTOPDIRECTORY:
      // All three desktop numbers share the one user desktop folder.
      folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
      break;
    case CSIDL_PROGRAMS:
    case CSIDL_STARTMENU:
    case CSIDL_COMMON_STARTMENU:
    case CSIDL_COMMON_PROGRAMS: folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation); break;
    case CSIDL_STARTUP:
    case CSIDL_COMMON_STARTUP:
    case CSIDL_ALTSTARTUP:
    case CSIDL_COMMON_ALTSTARTUP:
      // The autostart suffix is added only when a config location was found, so an empty location
      // stays empty and the check below raises.
      folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
      if (!folder.isEmpty()) folder += QStringLiteral("/autostart");
      break;
    default: break;
  }
  // Any number not listed in the switch, and an empty location, end here with EINVAL as the code.
  if (folder.isEmpty()) Fail("No folder stands for the special folder " + std::to_string(specialFolder), EINVAL);
  return RemoveBackSlash(folder.toStdString());
}

std::string FileLinkPath(const std::string& linkName, int specialFolder) {
  // Example: "Tools/Editor" with CSIDL_PROGRAMS gives "<applications
  // folder>/Tools/Editor.desktop".
  return SpecialFolderPath(specialFolder) + "/" + linkName + ".desktop";
}

void CreateFileLink(const std::string& fileName, const std::string& linkName, int specialFolder) {
  const std::string path = FileLinkPath(linkName, specialFolder);
  const QFileInfo target(QString::fromStdString(fileName));
  const QString absolute = target.absoluteFilePath();
  // A directory can carry an executable bit but is no file, so it gets a Link entry.
  const bool program = target.isFile() && target.isExecutable();
  const QString icon = QMimeDatabase().mimeTypeForFile(target).iconName();

  std::string entry = "[Desktop Entry]\n";
  if (program) {
    entry += "Type=Application\n";
  } else {
    entry += "Type=Link\n";
  }
  // Name shows only the last component, so "Tools/Editor" displays as "Editor" while the file
  // still goes under Tools.
  entry += "Name=" + EscapeValue(LastComponent(linkName)) + "\n";
  if (program) {
    // Quoting comes first and string escaping second, so a backslash added by quoting is doubled
    // again: /a$b is written as Exec="/a\\$b".
    entry += "Exec=" + EscapeValue(QuoteExecArgument(absolute.toStdString())) + "\n";
    entry += "Path=" + EscapeValue(target.absolutePath().toStdString()) + "\n";
    entry += "Terminal=false\n";
  } else {
    entry += "URL=" + EscapeValue(QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded).toStdString()) + "\n";
  }
  if (!icon.isEmpty()) entry += "Icon=" + EscapeValue(icon.toStdString()) + "\n";

  const size_t slash = path.find_last_of('/');
  // The path always contains a '/' from FileLinkPath; the folder made includes any sub-folder
  // taken from the link name.
  ForceDirectories(path.substr(0, slash));
  // Saved as every file of the program: a link in place stays a link, a failed save leaves the old entry.
  platform::SaveFailure failure;
  if (!platform::SaveBytes(path, entry.data(), entry.size(), failure)) Fail("Cannot create file " + path, failure.error);
  // Desktops start only launchers that their owner may run.
  QFile::setPermissions(QString::fromStdString(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                          QFileDevice::ExeOther);
}

void DeleteFileLink(const std::string& linkName, int specialFolder) {
  const std::string path = FileLinkPath(linkName, specialFolder);
  // The result of remove is not checked.
  QFile::remove(QString::fromStdString(path));
}

}  // namespace controls
