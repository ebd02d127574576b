# How a folder tells the build about itself. A window driver's CMake file
# makes an object library of its sources and registers it with the name of its
# driver table; a folder of pure rules (which the drivers use and which need no
# display, so that every system's tests check them) registers the rules'
# libraries and the unit tests that check them, named as files of tests/.

# binclock_register_rules([RULES library...] [TESTS test...])
function(binclock_register_rules)
  cmake_parse_arguments(arg "" "" "RULES;TESTS" ${ARGN})
  list(TRANSFORM arg_TESTS PREPEND ${PROJECT_SOURCE_DIR}/tests/)
  set_property(GLOBAL APPEND PROPERTY BINCLOCK_RULES ${arg_RULES})
  set_property(GLOBAL APPEND PROPERTY BINCLOCK_RULE_TESTS ${arg_TESTS})
endfunction()

# binclock_register_driver(table target [RULES library...] [TESTS test...])
# Adds the driver `target`, whose table is the WindowDriver named `table`, to
# the program's list, in the order the folders are added, with its rules.
function(binclock_register_driver table target)
  set_property(GLOBAL APPEND PROPERTY BINCLOCK_DRIVER_TABLES ${table})
  set_property(GLOBAL APPEND PROPERTY BINCLOCK_DRIVER_TARGETS ${target})
  binclock_register_rules(${ARGN})
endfunction()

# The program's list of drivers, written from what the folders registered.
function(binclock_write_driver_list output)
  get_property(tables GLOBAL PROPERTY BINCLOCK_DRIVER_TABLES)
  set(BINCLOCK_DRIVER_DECLARATIONS "")
  set(BINCLOCK_DRIVER_ENTRIES "")
  foreach(table IN LISTS tables)
    string(APPEND BINCLOCK_DRIVER_DECLARATIONS "extern const WindowDriver ${table};\n")
    string(APPEND BINCLOCK_DRIVER_ENTRIES "&${table}, ")
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/src/platform/graphics/driver_list.cpp.in ${output} @ONLY)
endfunction()
