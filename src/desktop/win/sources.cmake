# The Windows side of the desktop layer (message box and notification icon): the files a Windows
# build compiles in place of the Linux side, and the libraries that go with each. Every file in
# this folder is plain C++ over the Windows headers; the interfaces they fulfil are the plain
# headers one folder up.
get_filename_component(_layer_dir ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)

file(GLOB DESKTOP_WIN_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/*.h)
set(DESKTOP_LINUX_SOURCES)
foreach(file error_box_qt.cpp native_icons_qt.cpp window_messages.cpp native_handle.cpp qt_tray_shell.cpp
             qt_tray_shell.h)
  list(APPEND DESKTOP_LINUX_SOURCES ${_layer_dir}/${file})
endforeach()
# Plain C++ files of the layer that both sides compile.
set(DESKTOP_PLAIN_SOURCES ${_layer_dir}/tray_shell.cpp)

set(DESKTOP_WIN_LIBRARIES user32 gdi32 shell32)
set(DESKTOP_LINUX_LIBRARIES)
