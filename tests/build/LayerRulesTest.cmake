# The include rules' check, tried on a small tree of its own: each broken rule fails the check
# and is named, and what the rules allow passes.
# Run as: cmake -DCHECK=<CheckLayerIncludes.cmake> -DWORK_DIR=<scratch folder> -P LayerRulesTest.cmake
cmake_minimum_required(VERSION 3.25)

function(write_tree root)
  file(REMOVE_RECURSE ${root})
  foreach(entry ${ARGN})
    string(REPLACE "=" ";" fields ${entry})
    list(GET fields 0 path)
    list(GET fields 1 header)
    file(WRITE ${root}/${path} "#include ${header}\nint x;\n")
  endforeach()
endfunction()

# Runs the check on root; sets ok (the check passed) and output.
function(run_check root)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -P ${CHECK}
      RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(result EQUAL 0)
    set(ok ON PARENT_SCOPE)
  else()
    set(ok OFF PARENT_SCOPE)
  endif()
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

set(failures "")

# What the rules allow.
set(allowed_tree ${WORK_DIR}/allowed)
write_tree(${allowed_tree}
    "src/platform/posix/Port.cpp=<termios.h>"
    "src/platform/posix/Wake.cpp=<sys/eventfd.h>"
    "src/platform/posix/Uses.cpp=\"platform/posix/Port.h\""
    "src/platform/win32/Port.cpp=<windows.h>"
    "src/platform/win32/Uses.cpp=\"platform/win32/WideText.h\""
    "src/platform/Port.h=<string>"
    "src/decoder/Format.h=\"platform/Port.h\""
    "src/ui/Window.cpp=<QWidget>"
    "src/settings/Store.cpp=<QtCore/QSettings>"
    "src/cli/Main.cpp=<cerrno>")
run_check(${allowed_tree})
if(NOT ok)
  list(APPEND failures "an allowed tree was refused:\n${output}")
endif()

# Each broken rule alone.
set(cases
    "src/decoder/Walk.cpp=<QString>"
    "src/calls/Log.h=<QtCore/QFile>"
    "src/receiver/Thread.cpp=<qglobal.h>"
    "src/platform/Port.h=<termios.h>"
    "src/calls/Blocks.cpp=<sys/mman.h>"
    "src/cli/Listen.cpp=<poll.h>"
    "src/cli/Simulate.cpp=<csignal>"
    "src/app/Instance.cpp=<unistd.h>"
    "src/ui/Window.cpp=<pthread.h>"
    "src/receiver/Priority.cpp=\"platform/posix/CPosixSerialDevice.h\""
    "src/calls/Rename.cpp=<windows.h>"
    "src/platform/Registry.h=<winreg.h>"
    "src/cli/Listen.cpp=\"platform/win32/WideText.h\"")
set(n 0)
foreach(entry ${cases})
  math(EXPR n "${n} + 1")
  set(tree ${WORK_DIR}/case${n})
  write_tree(${tree} "src/platform/posix/Port.cpp=<termios.h>" "${entry}")
  run_check(${tree})
  string(REPLACE "=" ";" fields ${entry})
  list(GET fields 0 path)
  if(ok)
    list(APPEND failures "${entry} passed the check")
  elseif(NOT output MATCHES "${path}")
    list(APPEND failures "${entry} failed the check without being named:\n${output}")
  elseif(output MATCHES "posix/Port.cpp")
    list(APPEND failures "${entry}: the backend's own include was named too:\n${output}")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
