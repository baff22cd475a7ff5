# Debian arm64 (aarch64-linux-gnu), programs run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CALLERSCOPE_TARGET aarch64-linux-gnu)
set(CALLERSCOPE_QEMU_NAME qemu-aarch64)
set(CALLERSCOPE_LOADER ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
