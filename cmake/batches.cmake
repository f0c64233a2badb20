# compile_in_batches(TARGET SIZE [ALONE SOURCE...]): the target's sources compiled SIZE at a
# time, each batch as one source (CMake's unity build), the ALONE ones each on its own.
# Headers are parsed, and templates instantiated, once a batch rather than once a file; the
# names a file keeps to itself (static, or in its unnamed namespace) must differ from those
# of the other files of its batch.
function(compile_in_batches target size)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ALONE")
  get_target_property(sources ${target} SOURCES)
  list(TRANSFORM sources REPLACE "^([^/].*)$" "${CMAKE_CURRENT_SOURCE_DIR}/\\1")
  list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|c)$")
  if(arg_ALONE)
    list(REMOVE_ITEM sources ${arg_ALONE})
  endif()
  set(n 0)
  foreach(source ${sources})
    math(EXPR batch "${n} / ${size}")
    set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${target}_${batch})
    math(EXPR n "${n} + 1")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
