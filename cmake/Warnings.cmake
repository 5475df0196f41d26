# kavlo_warnings(target): the project's warning set; errors when KAVLO_WERROR is on (CI).
function(kavlo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KAVLO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
