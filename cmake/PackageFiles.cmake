# Run by CPack on the staged files before it archives them: every file and
# folder gets the time of the last commit (SOURCE_DATE_EPOCH) and a mode that
# depends on nothing but whether it is a program, so that neither the umask
# nor the time of the build leaves a trace in the package.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set: scripts/package.sh sets it from the last commit")
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_DIRECTORY "${path}" OR "${path}" MATCHES "/bin/[^/]+$|\\.exe$")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                     WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
execute_process(COMMAND touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH}
                        "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" ${staged}
                COMMAND_ERROR_IS_FATAL ANY)
