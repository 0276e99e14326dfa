# Libraries that the programs open at run time (CSharedLibrary) the first time the code that
# needs them runs, instead of linking them: starting a program maps none of them, and a
# machine without one still runs everything else.
#
# rt_open_at_run_time(<target> <prefix> <name> <definition>)
#   <prefix>: the prefix of a pkg_check_modules(<prefix> ... IMPORTED_TARGET ...) done before;
#   <name>: the library as the linker names it (pulse for libpulse.so).
# The target gets the module's include folders and compile flags, no link, and the compile
# definition <definition>="<SONAME>", read from the library found. The Debian package that
# holds the library is noted for the package's Depends (dpkg-shlibdeps no longer sees it).
function(rt_open_at_run_time target prefix name definition)
  target_include_directories(${target} SYSTEM PRIVATE ${${prefix}_INCLUDE_DIRS})
  target_compile_options(${target} PRIVATE ${${prefix}_CFLAGS_OTHER})

  set(found "")
  foreach(library IN LISTS ${prefix}_LINK_LIBRARIES)
    get_filename_component(file_name ${library} NAME)
    if(file_name MATCHES "^lib${name}\\.so")
      set(found ${library})
      break()
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "lib${name}.so is not among the libraries of ${prefix}: "
        "${${prefix}_LINK_LIBRARIES}")
  endif()
  if(NOT CMAKE_OBJDUMP)
    find_program(CMAKE_OBJDUMP objdump REQUIRED)
  endif()
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${found}
      OUTPUT_VARIABLE dump RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT dump MATCHES "SONAME[ \t]+([^ \t\r\n]+)")
    message(FATAL_ERROR "cannot read the SONAME of ${found}")
  endif()
  set(soname ${CMAKE_MATCH_1})
  target_compile_definitions(${target} PRIVATE ${definition}="${soname}")

  # The package of the file itself, else of any file of that name (a merged /usr names the
  # same file by two paths).
  file(REAL_PATH ${found} real_file)
  set(package "")
  find_program(RINGTRACE_DPKG dpkg)
  if(RINGTRACE_DPKG)
    foreach(pattern ${real_file} "*/${soname}")
      execute_process(COMMAND ${RINGTRACE_DPKG} -S ${pattern}
          OUTPUT_VARIABLE owners RESULT_VARIABLE failed ERROR_QUIET)
      if(NOT failed AND owners MATCHES "^([^:,\n]+)")
        set(package ${CMAKE_MATCH_1})
        break()
      endif()
    endforeach()
  endif()
  if(package)
    set_property(GLOBAL APPEND PROPERTY RINGTRACE_RUN_TIME_PACKAGES ${package})
  else()
    message(STATUS "No Debian package found for ${soname}: not in the package's Depends")
  endif()
  message(STATUS "${soname} (${package}): opened at run time")
endfunction()
