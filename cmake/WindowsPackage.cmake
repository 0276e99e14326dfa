# The Windows package: a zip with ringtrace-cli.exe (linked statically, needing no DLLs) and
# the README.   cpack --config build/win/CPackConfig.cmake
install(TARGETS ringtrace-cli RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON) # the debug information stays in the build
set(CPACK_PACKAGE_NAME ringtrace-cli)
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
