// Launchers in the user's special folders: a link to a file is a freedesktop desktop entry
// ("<name>.desktop") in the folder of the XDG layout that stands for the special folder asked for: the
// desktop (the XDG desktop directory of user-dirs.dirs), the applications menu ($XDG_DATA_HOME/applications)
// or the programs started at log-in ($XDG_CONFIG_HOME/autostart).
#pragma once

#include <string>

namespace controls {

// The special folders a link may go into, by their numbers. The folders of all users stand for the user's
// own: the system's folders belong to the package manager.
inline constexpr int CSIDL_DESKTOP = 0x0000, CSIDL_PROGRAMS = 0x0002, CSIDL_STARTUP = 0x0007, CSIDL_STARTMENU = 0x000B,
                     CSIDL_DESKTOPDIRECTORY = 0x0010, CSIDL_COMMON_STARTMENU = 0x0016, CSIDL_COMMON_PROGRAMS = 0x0017,
                     CSIDL_COMMON_STARTUP = 0x0018, CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019, CSIDL_ALTSTARTUP = 0x001D,
                     CSIDL_COMMON_ALTSTARTUP = 0x001E;

// The folder that stands for a special folder; raises EOSError for a number that has none here.
std::string SpecialFolderPath(int specialFolder);
// The launcher's file for a link name ("Group/Name" puts it into a sub-folder): the folder, the name and
// ".desktop".
std::string FileLinkPath(const std::string& linkName, int specialFolder);

// Writes a launcher of the file under the link name into the special folder (made when missing): an
// executable file is started, any other file is opened by the desktop's program for its type. The icon is
// the one of the file's type. Raises EOSError when the folder has no counterpart or the launcher cannot be
// written.
void CreateFileLink(const std::string& fileName, const std::string& linkName, int specialFolder);
// Deletes the launcher of that link name; a missing one is no failure.
void DeleteFileLink(const std::string& linkName, int specialFolder);

}  // namespace controls
