# How a window driver's folder tells the build about itself: its CMake file
# makes an object library of its sources (and a static library of its pure
# rules, which the tests link too) and registers the object library with the
# name of its driver table.

# Adds the driver `target`, whose table is the WindowDriver named `table`, to
# the program's list, in the order the folders are added.
function(binclock_register_driver table target)
  set_property(GLOBAL APPEND PROPERTY BINCLOCK_DRIVER_TABLES ${table})
  set_property(GLOBAL APPEND PROPERTY BINCLOCK_DRIVER_TARGETS ${target})
endfunction()

# The keysym rule that decides which keys count, shared by the drivers whose
# keys come as keysyms (X11, Wayland); made once, by whichever asks first.
function(binclock_keysym_rule)
  if(TARGET keysym_rule)
    return()
  endif()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(xkbcommon REQUIRED IMPORTED_TARGET GLOBAL xkbcommon)
  add_library(keysym_rule STATIC ${PROJECT_SOURCE_DIR}/src/platform/keyboard/keysym_rule.cpp)
  target_link_libraries(keysym_rule PUBLIC platform PkgConfig::xkbcommon)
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
