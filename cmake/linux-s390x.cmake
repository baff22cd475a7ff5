# Debian s390x (s390x-linux-gnu), programs run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CALLERSCOPE_TARGET s390x-linux-gnu)
set(CALLERSCOPE_QEMU_NAME qemu-s390x)
set(CALLERSCOPE_LOADER ld64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
