# Writes the manual page of ringtrace-cli from the program's own help, so that the two cannot
# say different things: help2man turns `ringtrace-cli --help` into the page, and the COMMANDS
# section holds the `--help` of every command and subcommand, found by walking the
# "Subcommands:" lists. Script mode:
#   cmake -DCLI=... -DHELP2MAN=... -DINCLUDE=static.h2m -DWORK_DIR=... -DOUTPUT=... -P this
cmake_minimum_required(VERSION 3.25)

# The help text of the command given (a list of words after the program's name).
function(rt_help words out)
  execute_process(COMMAND ${CLI} ${words} --help
      OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CLI} ${words} --help failed (${status})")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text made safe for roff's no-fill mode: backslashes and hyphens escaped, a line's leading
# dot or quote kept from being read as a request.
function(rt_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The names of the subcommands that a help text lists.
function(rt_subcommands text out)
  set(names "")
  string(FIND "${text}" "\nSubcommands:\n" at)
  if(at GREATER_EQUAL 0)
    string(SUBSTRING "${text}" ${at} -1 rest)
    string(REPLACE "\n" ";" lines "${rest}")
    foreach(line IN LISTS lines)
      if(line MATCHES "^  ([a-z][a-z0-9-]*)( |$)")
        list(APPEND names ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

set(section "")
function(rt_walk words)
  rt_help("${words}" text)
  if(words)
    list(JOIN words " " title)
    rt_roff("${text}" body)
    string(APPEND section ".SS \"ringtrace\\-cli ${title}\"\n.nf\n${body}.fi\n")
  endif()
  rt_subcommands("${text}" names)
  foreach(name IN LISTS names)
    set(next ${words} ${name})
    rt_walk("${next}")
  endforeach()
  set(section "${section}" PARENT_SCOPE)
endfunction()
rt_walk("")

file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/commands.h2m "[COMMANDS]\nEach command's own help, as \\fBringtrace\\-cli\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR prints it.\n${section}")
execute_process(
    COMMAND ${HELP2MAN} --no-info --section=1
        "--name=caller-ID monitor for analogue telephone lines, without a display"
        --include=${WORK_DIR}/commands.h2m --include=${INCLUDE}
        --output=${OUTPUT} ${CLI}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "help2man failed (${status})")
endif()
