# ringtrace-cli.exe under Wine: its answers to the commands that work on Windows, and the
# clear refusal of those the Windows build goes without. Included by tests/CMakeLists.txt.
function(rt_cli_test name pattern)
  add_test(NAME cli.${name} COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:ringtrace-cli>
      ${ARGN})
  set_tests_properties(cli.${name} PROPERTIES LABELS cli PASS_REGULAR_EXPRESSION "${pattern}")
endfunction()

# A call-setup message: the date 25.12 14:05 and the calling number 84951234567.
rt_cli_test(DecodeGivesTheFieldsAsJson "\"id\":2,\"text\":\"84951234567\""
    decode --year 2024 801701083132323531343035020B383439353132333435363779)
# The log written on Linux (tests/calls/data) dumps with its Cyrillic note as UTF-8. Wine
# shows the Linux root as drive Z:.
rt_cli_test(LogDumpReadsTheLogWrittenOnLinux "\"note\":\"перезвонить завтра\""
    log dump --year 2024 --json Z:${PROJECT_SOURCE_DIR}/tests/calls/data/cross-system.fsk)
rt_cli_test(LogCheckTellsALogThatLoadsWhole "5"
    log check Z:${PROJECT_SOURCE_DIR}/tests/calls/data/cross-system.fsk)
# listen opens its line before it starts publishing: a pair of joined ports gives it one.
add_test(NAME cli.ListenWithMqttSaysItIsNotAvailable
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/win32/with-com-pair.sh ${PROJECT_BINARY_DIR}/wineprefix
        ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:ringtrace-cli>
        listen --port COM5 --mqtt mqtt://127.0.0.1:1)
set_tests_properties(cli.ListenWithMqttSaysItIsNotAvailable PROPERTIES LABELS cli
    RESOURCE_LOCK com_pair PASS_REGULAR_EXPRESSION "MQTT: not available in this build")
rt_cli_test(DecodeAudioSaysSoundIsNotAvailable "sound is not available in this build"
    decode-audio Z:${PROJECT_SOURCE_DIR}/README.md)

# End to end: listen on one port of the pair while simulate plays a call into the other; Ctrl+C
# ends listen, and the call is in its log.
add_test(NAME cli.ListenCapturesASimulatedCallAndEndsOnCtrlC
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/win32/with-com-pair.sh ${PROJECT_BINARY_DIR}/wineprefix
        ${CMAKE_CURRENT_SOURCE_DIR}/win32/listen-simulate.sh
        ${CMAKE_CURRENT_BINARY_DIR}/listen-simulate
        ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:ringtrace-cli>)
set_tests_properties(cli.ListenCapturesASimulatedCallAndEndsOnCtrlC PROPERTIES LABELS cli
    RESOURCE_LOCK com_pair TIMEOUT 120
    PASS_REGULAR_EXPRESSION "\"records\":\\[{[^]]*\"display\":\"84951234567\"")
