# Checks the includes of the sources under SOURCE_DIR/src against the layer rules that no
# include path can enforce:
#   - the core (platform, decoder, calls, receiver, and the layers below the front ends that
#     join them) includes no Qt header;
#   - system-specific headers (POSIX, Win32) are included in the platform's backends only
#     (src/platform/posix, src/platform/win32), and the headers of those folders nowhere else:
#     every other file sees the platform's portable interface.
# Run as: cmake -DSOURCE_DIR=<tree> [-DSTAMP=<file>] -P CheckLayerIncludes.cmake
# Fails, naming each file and include, when a rule is broken; touches STAMP when all hold.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(core_layers platform decoder calls receiver capture audio net)
set(backend_dirs src/platform/posix src/platform/win32)
# Headers that only a POSIX system has, the C signal header (signals are the backend's) and the
# Win32 headers.
# The system's net/ headers are named one by one: "net/..." is also our network layer.
set(system_header_regex
    "^(unistd|fcntl|termios|termio|poll|pthread|pty|utmp|sched|signal|csignal|dlfcn|dirent|grp|pwd|spawn|semaphore|syslog|libgen|glob|wordexp|fnmatch|mqueue|aio|strings|sys/.*|netinet/.*|arpa/.*|net/(if|if_arp|if_packet|if_ppp|if_shaper|ethernet|route|bpf)\\.h|linux/.*|asm/.*|windows|winbase|winnt|winuser|winreg|winsock2?|ws2tcpip|io|direct|process|conio|shlobj|shellapi|objbase|tchar)(\\.h)?$")
# Qt's class headers (QString, QtCore/QObject) and its lower-case ones (qglobal.h).
set(qt_header_regex "^(Q[A-Za-z0-9]*(/.*)?|q[a-z0-9]+\\.h)$")

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.hpp ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.cc)
list(SORT files)

set(violations "")
foreach(file ${files})
  string(REGEX MATCH "^src/([^/]+)/" layer_match ${file})
  set(layer ${CMAKE_MATCH_1})
  set(in_backend OFF)
  foreach(backend_dir ${backend_dirs})
    string(FIND ${file} "${backend_dir}/" at)
    if(at EQUAL 0)
      set(in_backend ON)
    endif()
  endforeach()
  set(in_core OFF)
  if(layer IN_LIST core_layers)
    set(in_core ON)
  endif()

  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
    if(in_core AND header MATCHES "${qt_header_regex}")
      list(APPEND violations "${file}: includes the Qt header ${header} in the core")
    endif()
    if(NOT in_backend AND header MATCHES "${system_header_regex}")
      list(APPEND violations "${file}: includes the system header ${header} outside the platform's backends")
    endif()
    if(NOT in_backend AND header MATCHES "^platform/(posix|win32)/")
      list(APPEND violations "${file}: includes the backend's header ${header}")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Layer rules broken:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
