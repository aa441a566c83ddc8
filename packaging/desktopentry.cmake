# Run at install time: writes the launcher entry naming the installed executable by its full path.
set(executable "${CMAKE_INSTALL_PREFIX}/bin/Cendry")
# Exec takes a quoted argument, in which these characters are escaped with a backslash, and "%"
# starts a field code.
foreach(character "\\" "\"" "`" "$")
    string(REPLACE "${character}" "\\${character}" executable "${executable}")
endforeach()
string(REPLACE "%" "%%" executable "${executable}")
set(CENDRY_DESKTOP_EXEC "\"${executable}\"")
set(desktop "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/cendry.desktop")
message(STATUS "Installing: ${desktop}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/cendry.desktop.in" "${desktop}" @ONLY)
