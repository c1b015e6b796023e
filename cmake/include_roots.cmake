# Include roots per target. Sources write includes from the repository root ("table/rules.h"), but
# the repository root is never an include path. Instead every library gets its own root under
# build/include/<target>/ holding links to the headers of its folder only (sub-folders that are
# targets of their own are left out), and publishes that root to whoever links it. A source that
# includes a header of a target it does not link finds no such file and fails to compile.

# valcor_include_root(<target> [HEADERS <name>...]): the headers directly in the current source
# folder, or only the named ones when two targets share a folder.
function(valcor_include_root target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS")
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  if(arg_HEADERS)
    list(TRANSFORM arg_HEADERS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE headers)
  else()
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
