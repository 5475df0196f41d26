# Embeds the Noto faces of Debian's fonts-noto-core as Qt resources under ":/fonts".
set(KAVLO_FONT_DIR "/usr/share/fonts/truetype/noto" CACHE PATH "Folder of the Noto TrueType faces")
set(KAVLO_FONT_FILES
  NotoKufiArabic-Regular.ttf NotoKufiArabic-Bold.ttf
  NotoSansArabic-Regular.ttf NotoSansArabic-Bold.ttf
  NotoSans-Regular.ttf NotoSans-Bold.ttf)

function(kavlo_embed_fonts target)
  set(copied "")
  foreach(font IN LISTS KAVLO_FONT_FILES)
    if(NOT EXISTS "${KAVLO_FONT_DIR}/${font}")
      message(FATAL_ERROR "Font ${font} not found in ${KAVLO_FONT_DIR}: run scripts/install.sh")
    endif()
    configure_file("${KAVLO_FONT_DIR}/${font}" "${CMAKE_CURRENT_BINARY_DIR}/fonts/${font}" COPYONLY)
    list(APPEND copied "${CMAKE_CURRENT_BINARY_DIR}/fonts/${font}")
  endforeach()
  qt_add_resources(${target} kavlo_fonts
    PREFIX "/"
    BASE "${CMAKE_CURRENT_BINARY_DIR}"
    FILES ${copied})
endfunction()
