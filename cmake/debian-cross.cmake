# Shared part of the Linux cross toolchains (cmake/linux-*.cmake): Debian's cross
# compiler for CALLERSCOPE_TARGET (a GNU triplet), its libraries in /usr/TRIPLET,
# and qemu-user (CALLERSCOPE_QEMU_NAME, with the target's dynamic loader
# CALLERSCOPE_LOADER) as the emulator that runs the target's programs here.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${CALLERSCOPE_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${CALLERSCOPE_TARGET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${CALLERSCOPE_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's programs run under qemu-user through the dynamic loader of the
# cross packages, with their libraries. (qemu's -L SYSROOT would find them too,
# but then takes "/" itself for the sysroot: the program, which resolves every
# path from a handle on "/", would find none of its files.) qemu-user runs a
# program several times slower: the tests' time limits (a wait for a state that
# may never come) are ten times as long.
if(CALLERSCOPE_QEMU_NAME)
  find_program(CALLERSCOPE_QEMU ${CALLERSCOPE_QEMU_NAME})
endif()
if(CALLERSCOPE_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CALLERSCOPE_QEMU} /usr/${CALLERSCOPE_TARGET}/lib/${CALLERSCOPE_LOADER}
      --library-path /usr/${CALLERSCOPE_TARGET}/lib)
  set(CALLERSCOPE_TIME_SCALE 10)
endif()
