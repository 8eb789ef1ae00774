# Manual pages, AppStream metadata, the package's documents and the Debian
# package itself (cmake --build build --target package).

set(QRXM_PACKAGING_DIR ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(QRXM_MAINTAINER "QRXM-DB-718 maintainers <maintainers@qrx-devices.example>")
set(QRXM_HOMEPAGE "https://qrx-devices.example/qrxm-db718")
set(QRXM_APPSTREAM_ID "example.qrx_devices.qrxm_db718")

# The changelog's newest entry names the release: its version must be the
# project's, and its date dates the manual pages and the AppStream release.
file(STRINGS ${QRXM_PACKAGING_DIR}/changelog QRXM_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT QRXM_CHANGELOG_HEAD MATCHES "^qrxm-db718 \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog has no entry for ${PROJECT_VERSION} on top")
endif()
file(STRINGS ${QRXM_PACKAGING_DIR}/changelog QRXM_CHANGELOG_TRAILER REGEX "^ -- " LIMIT_COUNT 1)
if(NOT QRXM_CHANGELOG_TRAILER MATCHES ", ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: cannot read the date of the newest entry")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1")
foreach(part day month)
  string(LENGTH "${${part}}" length)
  if(length EQUAL 1)
    set(${part} "0${${part}}")
  endif()
endforeach()
set(QRXM_RELEASE_DATE "${year}-${month}-${day}")
set(QRXM_MAN_DATE "${QRXM_RELEASE_DATE}")

# Debian wants manual pages and changelogs compressed without a time stamp.
set(QRXM_DOC_DIR ${CMAKE_CURRENT_BINARY_DIR}/doc)
set(QRXM_COMPRESSED_DOCS)
function(qrxm_compress source name)
  set(copy ${QRXM_DOC_DIR}/gz/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${source}
    VERBATIM)
  set(QRXM_COMPRESSED_DOCS ${QRXM_COMPRESSED_DOCS} ${copy}.gz PARENT_SCOPE)
endfunction()

foreach(page qrxm-db718.1 qrxm-sim.1 qrxm.3)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/man/${page} ${QRXM_DOC_DIR}/man/${page} @ONLY)
  qrxm_compress(${QRXM_DOC_DIR}/man/${page} ${page})
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${QRXM_DOC_DIR}/gz/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
qrxm_compress(${QRXM_PACKAGING_DIR}/changelog changelog)
add_custom_target(qrxm_docs ALL DEPENDS ${QRXM_COMPRESSED_DOCS})

configure_file(${QRXM_PACKAGING_DIR}/qrxm-db718.metainfo.xml
               ${QRXM_DOC_DIR}/${QRXM_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${QRXM_DOC_DIR}/${QRXM_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QRXM_PACKAGING_DIR}/copyright ${QRXM_DOC_DIR}/gz/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qrxm-db718)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qrxm-db718)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QRXM_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "evaluation tool for the QRX953 stepper-motor driver")
set(CPACK_PACKAGE_DESCRIPTION
"Configures and monitors the QRX953 two-phase stepper-motor driver chip on its
USB evaluation module QRXM-DB-718: reads and writes the chip's register groups
field by field, shows the live status and its history, drives the motor, and
saves, loads and exports settings. Sub-commands do the same without a window,
for scripts and production lines, and the Python module qrxm drives the
module from Python scripts. Includes qrxm-sim, a simulated module, and the
udev rule that gives the module's serial ports to the user at the desktop.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QRXM_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window is laid out for the Tahoma face, which this package provides.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wine")
# The Python module is built for this one Python version; the tool itself
# runs without Python.
math(EXPR QRXM_PYTHON_NEXT_MINOR "${Python3_VERSION_MINOR} + 1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${QRXM_PYTHON_NEXT_MINOR})")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${QRXM_PACKAGING_DIR}/postinst ${QRXM_PACKAGING_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
