# Writes page_events.js: the numbers of page_events.h's enums as JavaScript
# objects for page.js, so the page and its host share one definition.
#   cmake -DHEADER=page_events.h -DOUTPUT=page_events.js -P page_events.cmake
file(READ ${HEADER} header)
set(objects "")
foreach(pair IN ITEMS "EventKind;kinds" "InputSource;sources" "ReplayControl;controls")
  list(GET pair 0 enum)
  list(GET pair 1 name)
  if(NOT header MATCHES "enum (class )?${enum} {([^}]*)}")
    message(FATAL_ERROR "${HEADER} has no enum ${enum}")
  endif()
  string(REGEX MATCHALL "[A-Za-z0-9_]+ = -?[0-9]+" members "${CMAKE_MATCH_2}")
  if(NOT members)
    message(FATAL_ERROR "${HEADER}: enum ${enum} has no members")
  endif()
  list(TRANSFORM members REPLACE " = " ": ")
  list(JOIN members ", " body)
  string(APPEND objects "  ${name}: { ${body} },\n")
endforeach()
file(WRITE ${OUTPUT}.new
  "// Written by the build from hosts/web/page_events.h: the kinds and sources of the page's input events and the replay controls.\n"
  "Module['qxPageEvents'] = {\n${objects}};\n")
# Written only when it changed, so the page is not linked again for nothing.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
