# Writes the page's service worker: sw.js.in with the list of the page's files
# and a version made from their content only, so that a new build, and only a
# new build, replaces the cache.
# LATER names those of them kept only once the browser asks for them.
#   cmake -DPAGE_DIR=... -DTEMPLATE=... -DFILES="a;b;..." -DLATER="b;..." -P page_files.cmake
set(digests "")
set(names "")
foreach(file IN LISTS FILES)
  file(SHA256 ${PAGE_DIR}/${file} digest)
  if(file STREQUAL "quorvix.js")
    # Without the title package's id, which Emscripten draws at random for each link.
    file(READ ${PAGE_DIR}/${file} script)
    string(REGEX REPLACE "\"package_uuid\": *\"[^\"]*\"" "" script "${script}")
    string(SHA256 digest "${script}")
  endif()
  string(APPEND digests "${file}=${digest}\n")
  if(names)
    string(APPEND names ", ")
  endif()
  string(APPEND names "'${file}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 QX_PAGE_VERSION)
set(QX_PAGE_FILES ${names})
set(QX_PAGE_LATER "")
foreach(file IN LISTS LATER)
  if(QX_PAGE_LATER)
    string(APPEND QX_PAGE_LATER ", ")
  endif()
  string(APPEND QX_PAGE_LATER "'${file}'")
endforeach()
configure_file(${TEMPLATE} ${PAGE_DIR}/sw.js @ONLY)
