# The program's icon as PNG files in the usual hicolor sizes, rendered from the
# SVG at build time: Qt's image plugins and many desktops read no SVG, PNG
# they all read. The window takes them from its resources, the desktop from
# share/icons/hicolor.

set(QRXM_ICON_SIZES 16 24 32 48 64 128 256)
set(QRXM_ICON_SVG ${CMAKE_CURRENT_SOURCE_DIR}/res/qrxm-db718.svg)
set(QRXM_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)

find_program(QRXM_RSVG_CONVERT rsvg-convert REQUIRED)

# Renders the icon sizes, puts them into TARGET's resources under
# :/qrxm/icons/NxN/qrxm-db718.png and installs them into hicolor.
function(qrxm_add_icons target)
  set(pngs)
  foreach(size ${QRXM_ICON_SIZES})
    set(png ${QRXM_ICON_DIR}/${size}x${size}/qrxm-db718.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${QRXM_ICON_DIR}/${size}x${size}
      COMMAND ${QRXM_RSVG_CONVERT} --width=${size} --height=${size} --keep-aspect-ratio
              --output=${png} ${QRXM_ICON_SVG}
      DEPENDS ${QRXM_ICON_SVG}
      COMMENT "Rendering the ${size}x${size} icon"
      VERBATIM)
    list(APPEND pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  qt_add_resources(${target} qrxm_icons PREFIX /qrxm/icons BASE ${QRXM_ICON_DIR} FILES ${pngs})
  install(FILES ${QRXM_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endfunction()
