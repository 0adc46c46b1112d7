# The Debian package of the game (cpack -G DEB in a build configured by package.sh), and the
# documents every install carries: the manual pages, the copyright file, the package's changelog, the
# news of each version and the relay's example configuration.
#
# Every install rule without a component of its own belongs to the component "game", which is
# what the package holds: the game, and the headless runner (a tool for players too: it turns a
# run into a video), each with its manual page.
if(EMSCRIPTEN OR WIN32 OR CMAKE_CROSSCOMPILING)
  return()
endif()

set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME game)

# Debian wants manual pages and changelogs compressed with gzip at its best, and no time stamp
# in them, so that two builds of the same sources give the same package.
set(qx_documents ${CMAKE_BINARY_DIR}/documents)
function(qx_gzip_document source name)
  add_custom_command(
    OUTPUT ${qx_documents}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${qx_documents}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${qx_documents}/${name}
    COMMAND gzip -9nf ${qx_documents}/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
endfunction()
qx_gzip_document(${CMAKE_SOURCE_DIR}/data/quorvix.6 quorvix.6)
qx_gzip_document(${CMAKE_SOURCE_DIR}/data/quorvix-headless.6 quorvix-headless.6)
qx_gzip_document(${CMAKE_SOURCE_DIR}/data/changelog.Debian changelog.Debian)
add_custom_target(documents ALL DEPENDS ${qx_documents}/quorvix.6.gz ${qx_documents}/quorvix-headless.6.gz
  ${qx_documents}/changelog.Debian.gz)

install(FILES ${qx_documents}/quorvix.6.gz ${qx_documents}/quorvix-headless.6.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/data/copyright ${qx_documents}/changelog.Debian.gz ${CMAKE_SOURCE_DIR}/NEWS.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvix)
# The relay of online games, as an example to start nats-server with (the manual pages say how).
install(FILES ${CMAKE_SOURCE_DIR}/tools/relay/relay.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvix/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${QX_AUTHORS}")
set(CPACK_PACKAGE_CONTACT "${QX_AUTHORS} <quorvix@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "racket-ball game in a box-shaped court for one or two players")
set(CPACK_PACKAGE_DESCRIPTION
  "Quorvix looks into a box-shaped court drawn in perspective: the ball flies from
the front into the court, bounces off its walls, shrinking and growing with its
depth, and comes back, and the player whose turn it is must have their paddle
over it when it reaches the front. One player counts misses; two take turns
until one wins the match.
.
The game keeps a 320 x 200 four-colour screen, one-voice tones and the
keyboard exactly as they were on an early PC, in a window of today's desktop.")
# Only the package's own install rules, under /usr, whatever prefix the build was configured with;
# package.sh configures the same prefix, so that the data directory the game has built in is the
# package's.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};quorvix;game;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The revision of the Debian packaging of this version; changelog.Debian's first entry names both.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The relay for online games on a local network.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS nats-server)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
