# Debian armhf (arm-linux-gnueabihf), programs run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CALLERSCOPE_TARGET arm-linux-gnueabihf)
set(CALLERSCOPE_QEMU_NAME qemu-arm)
set(CALLERSCOPE_LOADER ld-linux-armhf.so.3)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
