# Writes OUT with the commit the build is made from (and "-dirty" for changes
# not committed), rewriting it only when that changes; run at every build.
set(commit unknown)
if(GIT)
  execute_process(COMMAND ${GIT} describe --always --dirty --abbrev=12 --match "no tags"
    WORKING_DIRECTORY ${SOURCE} OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
    RESULT_VARIABLE result)
  if(result EQUAL 0 AND NOT found STREQUAL "")
    set(commit ${found})
  endif()
endif()
set(text "// Written by cmake/build_id.cmake at build time.\n#define QX_BUILD_COMMIT \"${commit}\"\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
