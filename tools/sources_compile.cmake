# skarvel_sources_compile(VAR SOURCES...): sets VAR to TRUE when the sources compile against
# the project's current headers. Programs written against modules that are still being built
# use it to stay out of the build until the names they need exist.
function(skarvel_sources_compile var)
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  try_compile(ok ${CMAKE_CURRENT_BINARY_DIR}/${var}_check NO_CACHE
    SOURCES ${ARGN}
    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${PROJECT_SOURCE_DIR}"
    COMPILE_DEFINITIONS -std=c++20
    OUTPUT_VARIABLE log)
  if(NOT ok)
    string(REGEX MATCH "[^\n]*error[^\n]*" first_error "${log}")
    message(STATUS "${var}: not built yet (${first_error})")
  endif()
  set(${var} ${ok} PARENT_SCOPE)
endfunction()
