# Run by `cmake --install` (program/CMakeLists.txt): installs the desktop's launcher with the installed
# program's full path on its Exec line, so that the launcher starts the program whether or not the prefix's
# bin/ is on the desktop's PATH (/opt/ro-zaru/bin is on none). Set before: rz_launcher_template (the
# launcher in the sources) and rz_launcher_work (a folder of the build tree).
get_filename_component(rz_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(rz_program "${rz_prefix}/bin/ro-zaru")
# The Exec key's own quoting: a path holding a reserved character goes in double quotes, where ", `, $ and \
# take a backslash; a literal % is written %%. The file's string escape then doubles every backslash.
set(rz_exec "${rz_program}")
if(rz_exec MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" rz_exec "${rz_exec}")
  set(rz_exec "\"${rz_exec}\"")
endif()
string(REPLACE "%" "%%" rz_exec "${rz_exec}")
string(REPLACE "\\" "\\\\" rz_exec "${rz_exec}")
file(READ "${rz_launcher_template}" rz_launcher)
string(REPLACE "\nExec=ro-zaru %F\n" "\nExec=${rz_exec} %F\n" rz_launcher "${rz_launcher}")
file(WRITE "${rz_launcher_work}/ro-zaru.desktop" "${rz_launcher}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES
     "${rz_launcher_work}/ro-zaru.desktop")
