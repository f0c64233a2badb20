# compile_in_batches(TARGET SIZE [ALONE SOURCE...]): the target's sources compiled SIZE at a
# time, each batch as one source that includes them, the ALONE ones (and those generated in
# the build directory) each on its own. Headers are parsed, and templates instantiated, once
# a batch rather than once a file; the names a file keeps to itself (static, or in its
# unnamed namespace) must differ from those of the other files of its batch.
# A batch names its files relative to the source tree (found through the tree's include
# directory), never by their absolute paths as CMake's own unity build does: so a batch reads
# the same in every copy of the tree, and the compiler cache serves one copy's objects to
# another (the new user's fresh copy takes the simulator the suite's build compiled).
function(compile_in_batches target size)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ALONE")
  get_target_property(sources ${target} SOURCES)
  list(TRANSFORM sources REPLACE "^([^/].*)$" "${CMAKE_CURRENT_SOURCE_DIR}/\\1")
  list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|c)$")
  list(FILTER sources INCLUDE REGEX "^${CMAKE_SOURCE_DIR}/")
  if(arg_ALONE)
    list(REMOVE_ITEM sources ${arg_ALONE})
  endif()
  if(size LESS 2)
    return()
  endif()
  set(n 0)
  foreach(source ${sources})
    math(EXPR batch "${n} / ${size}")
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(APPEND batch_${batch} "#include \"${relative}\"\n")
    set(last ${batch})
    math(EXPR n "${n} + 1")
  endforeach()
  if(n EQUAL 0)
    return()
  endif()
  set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY ON)
  foreach(batch RANGE ${last})
    set(file ${CMAKE_CURRENT_BINARY_DIR}/batches/${target}_${batch}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "// ${target}'s files compiled as one source (cmake/batches.cmake).\n${batch_${batch}}")
    target_sources(${target} PRIVATE ${file})
  endforeach()
endfunction()
