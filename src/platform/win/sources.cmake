# The Windows side of the platform layer: the files a Windows build compiles in place of the
# Linux side, and the libraries that go with each. Every file in this folder is plain C++ over
# the Windows headers; the interfaces they fulfil are the plain headers one folder up.
get_filename_component(_layer_dir ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)

file(GLOB PLATFORM_WIN_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/*.h)
set(PLATFORM_LINUX_SOURCES ${_layer_dir}/native_section_posix.cpp ${_layer_dir}/readable_wait_posix.cpp
                           ${_layer_dir}/socket_options.cpp ${_layer_dir}/deadline_timer_posix.cpp
                           ${_layer_dir}/socket_send.cpp ${_layer_dir}/socket_receive.cpp
                           ${_layer_dir}/socket_handle.cpp ${_layer_dir}/socket_peer.cpp
                           ${_layer_dir}/epoll_dispatcher.cpp)
# Plain C++ files of the layer that both sides compile.
set(PLATFORM_PLAIN_SOURCES ${_layer_dir}/readable_wait.cpp ${_layer_dir}/deadline_timer.cpp)

set(PLATFORM_WIN_LIBRARIES ws2_32)
set(PLATFORM_LINUX_LIBRARIES rt)
