# How a folder registers a Python test (a file of tests/): binclock_e2e_test
# runs it from the source tree with the harness (tests/) on PYTHONPATH, and on
# its own: most start display servers of their own and read pictures within a
# second. The drivers' folders register their own end-to-end tests with it.
#
#   binclock_e2e_test(NAME name SCRIPT file [ARGS ...] [PROGRAM linux|win32|win64] [FAIL_WRITE]
#                     [SYSTEM_PYTHON] [PYTHONPATH folder ...] [ENV var=value ...] [LABELS ...]
#                     [TIMEOUT seconds])
# PROGRAM linux hands it the Linux program as BINCLOCK; win32 and win64 the
# Windows program of that preset's build as BINCLOCK_EXE, labelled wine, whose
# exit code 77 means this machine cannot run it. FAIL_WRITE hands it the library
# that fails one write (tests/CMakeLists.txt builds it), as a path in which
# the loader's $LIB names the copy of the process's own architecture.
# SYSTEM_PYTHON runs it with the system's python3, whose python3-gi (GLib's
# D-Bus) the desktops' tests speak to GNOME and KDE through, whichever
# python3 comes first on the path.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(BINCLOCK_PRELOADS ${PROJECT_BINARY_DIR}/tests/preload)

function(binclock_e2e_test)
  cmake_parse_arguments(PARSE_ARGV 0 e2e "FAIL_WRITE;SYSTEM_PYTHON" "NAME;SCRIPT;PROGRAM;TIMEOUT"
                        "ARGS;PYTHONPATH;ENV;LABELS")
  if(e2e_UNPARSED_ARGUMENTS OR NOT e2e_NAME OR NOT e2e_SCRIPT)
    message(FATAL_ERROR "binclock_e2e_test: NAME and SCRIPT are needed; not understood: ${e2e_UNPARSED_ARGUMENTS}")
  endif()
  set(python ${Python3_EXECUTABLE})
  if(e2e_SYSTEM_PYTHON)
    if(NOT SYSTEM_PYTHON3)
      message(FATAL_ERROR "binclock_e2e_test: ${e2e_NAME} needs the system's /usr/bin/python3")
    endif()
    set(python ${SYSTEM_PYTHON3})
  endif()
  add_test(NAME ${e2e_NAME}
    COMMAND ${python} ${PROJECT_SOURCE_DIR}/tests/${e2e_SCRIPT} ${e2e_ARGS}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  list(PREPEND e2e_PYTHONPATH ${PROJECT_SOURCE_DIR}/tests)
  list(JOIN e2e_PYTHONPATH ":" python_path)
  set(environment "PYTHONPATH=${python_path}")
  set(labels ${e2e_LABELS})
  if(e2e_PROGRAM STREQUAL "linux")
    # With the preset's own preload that sets the program's wall clock.
    list(APPEND environment "BINCLOCK=$<TARGET_FILE:binclock>" "REALTIME_OFFSET=$<TARGET_FILE:realtime_offset>")
  elseif(e2e_PROGRAM MATCHES "^win(32|64)$")
    list(APPEND environment "BINCLOCK_EXE=${PROJECT_SOURCE_DIR}/build/${e2e_PROGRAM}/binclock.exe")
    list(APPEND labels wine)
    set_tests_properties(${e2e_NAME} PROPERTIES SKIP_RETURN_CODE 77)
  elseif(e2e_PROGRAM)
    message(FATAL_ERROR "binclock_e2e_test: no program ${e2e_PROGRAM}")
  endif()
  if(e2e_FAIL_WRITE)
    list(APPEND environment "FAIL_WRITE=${BINCLOCK_PRELOADS}/$LIB/libfail_write.so")
  endif()
  list(APPEND environment ${e2e_ENV})
  set_tests_properties(${e2e_NAME} PROPERTIES ENVIRONMENT "${environment}" RUN_SERIAL TRUE)
  if(labels)
    set_tests_properties(${e2e_NAME} PROPERTIES LABELS "${labels}")
  endif()
  if(e2e_TIMEOUT)
    set_tests_properties(${e2e_NAME} PROPERTIES TIMEOUT ${e2e_TIMEOUT})
  endif()
endfunction()
