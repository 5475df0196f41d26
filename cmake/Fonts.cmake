# Embeds the program's faces as Qt resources under ":/fonts": the Cairo faces (weights 200 to 900,
# SIL Open Font License, resources/fonts/cairo/OFL.txt) kept in the repository, and the Noto faces
# of Debian's fonts-noto-core as fallbacks for text Cairo does not cover. Colour emoji come from the
# system's Noto Color Emoji (fonts-noto-color-emoji, scripts/install.sh), not embedded.
set(KAVLO_FONT_DIR "/usr/share/fonts/truetype/noto" CACHE PATH "Folder of the Noto TrueType faces")
set(KAVLO_FONT_FILES
  NotoKufiArabic-Regular.ttf NotoKufiArabic-Bold.ttf
  NotoSansArabic-Regular.ttf NotoSansArabic-Bold.ttf
  NotoSans-Regular.ttf NotoSans-Bold.ttf
  NotoNaskhArabic-Regular.ttf NotoNaskhArabic-Bold.ttf)
set(KAVLO_CAIRO_FILES
  Cairo-ExtraLight.ttf Cairo-Light.ttf Cairo-Regular.ttf Cairo-Medium.ttf
  Cairo-SemiBold.ttf Cairo-Bold.ttf Cairo-ExtraBold.ttf Cairo-Black.ttf)

function(kavlo_embed_fonts target)
  set(copied "")
  foreach(font IN LISTS KAVLO_FONT_FILES)
    if(NOT EXISTS "${KAVLO_FONT_DIR}/${font}")
      message(FATAL_ERROR "Font ${font} not found in ${KAVLO_FONT_DIR}: run scripts/install.sh")
    endif()
    configure_file("${KAVLO_FONT_DIR}/${font}" "${CMAKE_CURRENT_BINARY_DIR}/fonts/${font}" COPYONLY)
    list(APPEND copied "${CMAKE_CURRENT_BINARY_DIR}/fonts/${font}")
  endforeach()
  foreach(font IN LISTS KAVLO_CAIRO_FILES)
    configure_file("${PROJECT_SOURCE_DIR}/resources/fonts/cairo/${font}" "${CMAKE_CURRENT_BINARY_DIR}/fonts/${font}" COPYONLY)
    list(APPEND copied "${CMAKE_CURRENT_BINARY_DIR}/fonts/${font}")
  endforeach()
  qt_add_resources(${target} kavlo_fonts
    PREFIX "/"
    BASE "${CMAKE_CURRENT_BINARY_DIR}"
    FILES ${copied})
endfunction()
