# Debian i386 (i686-linux-gnu), programs run under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CALLERSCOPE_TARGET i686-linux-gnu)
set(CALLERSCOPE_QEMU_NAME qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
