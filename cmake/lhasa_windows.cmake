# liblhasa for the Windows build: Debian's source of lhasa 0.3.1 compiled by
# the cross compiler into a static library (Debian packages none for
# mingw-w64). VELLUMIX_LHASA_SOURCE names the orig tarball; without it the
# configure step fetches it with scripts/fetch-lhasa-source.sh (Debian's
# mirror, through a private apt configuration). Either way the tarball must
# match cmake/lhasa-source.sha256.
set(VELLUMIX_LHASA_SOURCE "" CACHE FILEPATH
  "lhasa's orig tarball (lhasa_0.3.1.orig.tar.xz); empty: fetch it from Debian")
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/lhasa-source.sha256 lhasa_line LIMIT_COUNT 1)
string(REGEX MATCH "^([0-9a-f]+)  (.+)$" lhasa_match "${lhasa_line}")
set(lhasa_sha256 ${CMAKE_MATCH_1})
set(lhasa_tarball_name ${CMAKE_MATCH_2})

set(lhasa_tarball ${VELLUMIX_LHASA_SOURCE})
if(NOT lhasa_tarball)
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fetch-lhasa-source.sh
    OUTPUT_VARIABLE lhasa_tarball OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "lhasa's source could not be fetched from Debian: give a local copy of "
      "${lhasa_tarball_name} with -DVELLUMIX_LHASA_SOURCE=")
  endif()
endif()
if(NOT EXISTS ${lhasa_tarball})
  message(FATAL_ERROR "VELLUMIX_LHASA_SOURCE: ${lhasa_tarball} does not exist")
endif()
file(SHA256 ${lhasa_tarball} lhasa_actual)
if(NOT lhasa_actual STREQUAL lhasa_sha256)
  message(FATAL_ERROR "${lhasa_tarball} has SHA-256 ${lhasa_actual}, not the ${lhasa_sha256} "
    "that cmake/lhasa-source.sha256 records for ${lhasa_tarball_name}")
endif()

# Unpacked once per build folder, again when the tarball changes.
set(lhasa_unpacked ${CMAKE_BINARY_DIR}/lhasa-source)
set(lhasa_stamp ${lhasa_unpacked}/.unpacked-${lhasa_sha256})
if(NOT EXISTS ${lhasa_stamp})
  file(REMOVE_RECURSE ${lhasa_unpacked})
  file(MAKE_DIRECTORY ${lhasa_unpacked})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${lhasa_tarball}
    WORKING_DIRECTORY ${lhasa_unpacked} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${lhasa_tarball} could not be unpacked")
  endif()
  file(TOUCH ${lhasa_stamp})
endif()
file(GLOB lhasa_folder LIST_DIRECTORIES true ${lhasa_unpacked}/lhasa-*)
set(lhasa_lib ${lhasa_folder}/lib)
if(NOT EXISTS ${lhasa_lib}/lha_reader.c)
  message(FATAL_ERROR "${lhasa_tarball} holds no lhasa-*/lib/lha_reader.c")
endif()

# lib/*.c as they stand, with the Win32 side of lha_arch; the files that
# others include (the bit reader, the shared decoder bodies) are not
# compiled alone.
file(GLOB lhasa_sources ${lhasa_lib}/*.c)
foreach(included lha_arch_unix.c bit_stream_reader.c lh_new_decoder.c pma_common.c tree_decode.c)
  list(REMOVE_ITEM lhasa_sources ${lhasa_lib}/${included})
endforeach()
enable_language(C)
add_library(lhasa STATIC ${lhasa_sources})
target_include_directories(lhasa PRIVATE ${lhasa_lib} PUBLIC ${lhasa_lib}/public)
set_target_properties(lhasa PROPERTIES C_STANDARD 99)
