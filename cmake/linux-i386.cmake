# Debian i386 (i686-linux-gnu). An x86-64 machine runs its programs itself, with
# the 32-bit libraries of Debian's lib32stdc++6: no emulator. (qemu-i386 7.2 over
# the cross libraries hangs in the child of every fork.)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CALLERSCOPE_TARGET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
