# What installs beside the program and how it is packaged: on Linux the
# program as binclock-desktop with its menu entry, icons, manual page and
# Debian package (CPack); on Windows the program's icon and version resource
# and the files of the zip. Everything takes its version from the project's.
include(GNUInstallDirs)

set(BINCLOCK_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  enable_language(RC)
  set(BINCLOCK_ICO ${BINCLOCK_PACKAGING}/icons/binclock-desktop.ico)
  set(BINCLOCK_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/binclock.manifest)
  configure_file(${BINCLOCK_PACKAGING}/windows/binclock.manifest.in ${BINCLOCK_MANIFEST} @ONLY)
  configure_file(${BINCLOCK_PACKAGING}/windows/binclock.rc.in binclock.rc @ONLY)
  target_sources(binclock PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/binclock.rc)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/binclock.rc APPEND PROPERTY OBJECT_DEPENDS
               ${BINCLOCK_ICO} ${BINCLOCK_MANIFEST})

  # The program is built as it ships, stripped. Its symbols stay beside it in
  # binclock.exe.debug, which the program names for debuggers, and with which
  # nm or addr2line turn the error report's addresses into function names.
  # Both keep the header's time at zero, as the link does, rather than stamp the time of the build.
  set(zero_time ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0)
  add_custom_command(TARGET binclock POST_BUILD
    COMMAND ${zero_time} ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:binclock> $<TARGET_FILE:binclock>.debug
    COMMAND ${zero_time} ${CMAKE_STRIP} --strip-all $<TARGET_FILE:binclock>
    COMMAND ${zero_time} ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE:binclock>.debug $<TARGET_FILE:binclock>
    VERBATIM)

  # Windows readers expect CR LF. scripts/package.sh zips what installs here:
  # CPack would store the files in the order the file system lists them, and
  # with their owner and access times.
  configure_file(${BINCLOCK_PACKAGING}/windows/README.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS binclock RUNTIME DESTINATION .)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  return()
endif()

# BINCLOCK_INSTALLED, the program's installed name, is set beside the program.
install(PROGRAMS $<TARGET_FILE:binclock> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${BINCLOCK_INSTALLED})
# install(TARGETS) cannot rename, so --strip (and CPACK_STRIP_FILES) is honoured here.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-all --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${BINCLOCK_INSTALLED}\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")

install(FILES ${BINCLOCK_PACKAGING}/linux/${BINCLOCK_INSTALLED}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${BINCLOCK_PACKAGING}/icons/${BINCLOCK_INSTALLED}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${BINCLOCK_PACKAGING}/icons/${BINCLOCK_INSTALLED}-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${BINCLOCK_INSTALLED}.png)
endforeach()

# The release's date, once, for the manual page and the changelog: the
# same whenever and wherever a commit is built.
set(BINCLOCK_RELEASE_EPOCH 1797292800)  # 2026-12-15 00:00:00 UTC
set(build_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${BINCLOCK_RELEASE_EPOCH})
string(TIMESTAMP BINCLOCK_RELEASE_DAY "%Y-%m-%d" UTC)
string(TIMESTAMP BINCLOCK_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${build_epoch}")

# The manual page, the changelog and the user's README.
configure_file(${BINCLOCK_PACKAGING}/linux/${BINCLOCK_INSTALLED}.1.in ${BINCLOCK_INSTALLED}.1 @ONLY)
configure_file(${BINCLOCK_PACKAGING}/debian/changelog.in changelog @ONLY)
configure_file(${BINCLOCK_PACKAGING}/linux/README.in README @ONLY)
# The manual page and the changelog install compressed, with neither name nor
# time in the gzip header.
set(compressed)
foreach(file ${BINCLOCK_INSTALLED}.1 changelog)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND gzip -9nc ${file} > ${file}.gz
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${file}
    VERBATIM)
  list(APPEND compressed ${CMAKE_CURRENT_BINARY_DIR}/${file}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${BINCLOCK_INSTALLED}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The documents follow the package's name: a user's README (the repository's
# is the developers'), and copyright, which holds the licence.
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README ${BINCLOCK_PACKAGING}/debian/copyright
              ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${BINCLOCK_INSTALLED})

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME ${BINCLOCK_INSTALLED})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Same bytes from every build of a commit: times and modes of the staged files fixed.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageFiles.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The binclock authors <dev@binclock.invalid>")
# CPack puts the summary above this.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "binclock-desktop shows the local time in a window of its own, as text
and as three rows of squares, filled for a binary 1 and outlined for a 0:
the hour, the minute and the second. It redraws about once a second until
a key is pressed in its window.

It is not Debian's binclock package, a binary clock for the terminal; both
can be installed together.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libdecor loads the plugin that draws the Wayland window's title bar at run
# time, so no library link names it: without it the window has no title bar
# and no close button where the compositor draws none (GNOME). A recommend,
# not a dependency, as libdecor-0-0 itself has it: the clock runs without it
# (saying so in one line), on X11 it is never used, and any other plugin
# (libdecor-0-plugin-1 names them all) serves as well.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libdecor-0-plugin-1-cairo | libdecor-0-plugin-1")
# To show the clock alone on a screen without a desktop (README). Debian 12's
# cage will not start without Xwayland, yet does not depend on it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cage, xwayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
