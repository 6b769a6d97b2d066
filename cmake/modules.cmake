# skarvel_module(NAME DEPS...): the sources of folder NAME/ become the static library
# skarvel_NAME, linked to the modules it builds on.
function(skarvel_module name)
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${name}/*.cpp)
  add_library(skarvel_${name}_objs OBJECT ${srcs})
  add_library(skarvel_${name} STATIC $<TARGET_OBJECTS:skarvel_${name}_objs>)
  foreach(dep ${ARGN})
    target_link_libraries(skarvel_${name} PUBLIC skarvel_${dep})
  endforeach()
endfunction()

# skarvel_library(NAME MODULES...): one static library of the objects of every module.
function(skarvel_library name)
  set(objs)
  foreach(m ${ARGN})
    list(APPEND objs $<TARGET_OBJECTS:skarvel_${m}_objs>)
  endforeach()
  add_library(${name} STATIC ${objs})
endfunction()
