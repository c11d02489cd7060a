# vellumix.exe: the core, unchanged, over src/platform/windows, built by the
# mingw-w64 cross compiler (cmake/mingw-w64-x86_64.cmake); its tests run
# under wine. The Linux and DOS targets are not part of this build.
add_library(vellumix_windows STATIC
  src/platform/windows/attributes.cpp
  src/platform/windows/console.cpp
  src/platform/windows/files.cpp
  src/platform/windows/handles.cpp
  src/platform/windows/archive_reading.cpp
  src/platform/windows/keyboard.cpp
  src/platform/windows/locks.cpp
  src/platform/windows/program.cpp
  src/platform/windows/search.cpp
  src/platform/windows/target.cpp)
target_include_directories(vellumix_windows PUBLIC src ${VELLUMIX_CORE_LIMITS})
target_compile_options(vellumix_windows PRIVATE ${VELLUMIX_WARNINGS})
# The extractor program's work, run in vellumix.exe's process when the
# program found is the project's own or none is found (archive_reading.cpp);
# the command line quoting comes with it.
target_link_libraries(vellumix_windows PUBLIC vellumix_dosview vellumix_extractor ntdll)

# Windows's own entry: the options it answers as Linux does, then the run driver.
add_executable(vellumix src/platform/windows/main.cpp src/platform/windows/start.cpp)
target_compile_options(vellumix PRIVATE ${VELLUMIX_WARNINGS} ${VELLUMIX_CORE_FLAGS})
target_link_libraries(vellumix PRIVATE -Wl,--start-group vellumix_core vellumix_windows -Wl,--end-group)
# Static: no DLL of the C++ runtime has to sit beside it.
target_link_options(vellumix PRIVATE -static -s)

# The extractor programs for Windows: the same program as on Linux, under
# the three names vellumix runs, copies of one another (a zip holds no
# links). The same readers as on Linux: zip through zlib (Debian's
# libz-mingw-w64-dev), lzh and arj methods 1 to 3 through liblhasa, built
# here from Debian's source (cmake/lhasa_windows.cmake); 7-Zip's 7z.exe is
# run only for what those do not decode (arj method 4, zip methods other
# than stored and deflated, unknown lzh methods).
include(${PROJECT_SOURCE_DIR}/cmake/lhasa_windows.cmake)
find_path(VELLUMIX_WINDOWS_ZLIB_INCLUDE zlib.h REQUIRED)
find_library(VELLUMIX_WINDOWS_ZLIB NAMES libz.a z REQUIRED)
add_library(vellumix_readers STATIC ${VELLUMIX_READER_SOURCES})
target_include_directories(vellumix_readers PUBLIC extractors src ${VELLUMIX_WINDOWS_ZLIB_INCLUDE})
target_compile_options(vellumix_readers PRIVATE ${VELLUMIX_WARNINGS} -fno-exceptions -fno-rtti)
target_link_libraries(vellumix_readers PUBLIC lhasa ${VELLUMIX_WINDOWS_ZLIB})
add_executable(vellumix-extract extractors/extract_description.cpp extractors/extract_member.cpp
  extractors/windows/host_windows.cpp extractors/windows/command_line.cpp
  src/platform/windows/start.cpp)
target_include_directories(vellumix-extract PRIVATE src extractors/windows)
target_compile_options(vellumix-extract PRIVATE ${VELLUMIX_WARNINGS} -fno-exceptions -fno-rtti)
target_link_libraries(vellumix-extract PRIVATE vellumix_readers)
target_link_options(vellumix-extract PRIVATE -static -s)
# The program's work and its Windows side as vellumix.exe links them, with
# the command line quoting that 7-Zip's words and the back end's program
# starts both use.
add_library(vellumix_extractor STATIC extractors/extract_member.cpp
  extractors/windows/host_windows.cpp extractors/windows/command_line.cpp)
target_include_directories(vellumix_extractor PUBLIC src extractors/windows)
target_compile_options(vellumix_extractor PRIVATE ${VELLUMIX_WARNINGS} -fno-exceptions -fno-rtti)
target_link_libraries(vellumix_extractor PUBLIC vellumix_readers)
foreach(name ${VELLUMIX_EXTRACTOR_NAMES})
  add_custom_command(TARGET vellumix-extract POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/extractors
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vellumix-extract> ${CMAKE_BINARY_DIR}/extractors/${name})
endforeach()

# The Windows distribution: build-windows/vellumix-win64.zip with
# vellumix.exe, the extractor programs, README.TXT (what the Windows build
# is, its extractors and when 7-Zip is needed), README.1ST and the manual.
find_program(VELLUMIX_MANDOC mandoc)
if(VELLUMIX_MANDOC)
  set(VELLUMIX_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/vellumix-win64.zip)
  add_custom_command(OUTPUT ${VELLUMIX_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DDIST=${CMAKE_BINARY_DIR}/dist
      -DZIP=${VELLUMIX_WINDOWS_ZIP} -DPROGRAM=$<TARGET_FILE:vellumix>
      -DEXTRACTORS=${CMAKE_BINARY_DIR}/extractors "-DEXTRACTOR_NAMES=${VELLUMIX_EXTRACTOR_NAMES}"
      -DMANDOC=${VELLUMIX_MANDOC}
      -P ${PROJECT_SOURCE_DIR}/cmake/windows_distribution.cmake
    DEPENDS vellumix vellumix-extract ${PROJECT_SOURCE_DIR}/readme.1st
      ${PROJECT_SOURCE_DIR}/readme-windows.txt ${PROJECT_SOURCE_DIR}/LICENSE
      ${PROJECT_SOURCE_DIR}/vellumix.1 ${PROJECT_SOURCE_DIR}/cmake/windows_distribution.cmake
    COMMENT "Making the Windows distribution vellumix-win64.zip"
    VERBATIM)
  add_custom_target(windows_distribution ALL DEPENDS ${VELLUMIX_WINDOWS_ZIP})
else()
  message(WARNING "mandoc not found: no Windows distribution zip (it holds the manual as text)")
endif()

# Proof that the core calls no C library here too: linked with -nostdlib
# against stub services. On PE targets GCC's main calls __main (the
# constructors' runner), which the stubs provide.
add_executable(core_freestanding_check
  ${VELLUMIX_CORE_SOURCES} ${VELLUMIX_ENTRY_CORE_SOURCES} src/run/main.cpp tests/freestanding/stubs.cpp
  tests/fuzz/memory_platform.cpp src/platform/dos/memory.cpp
  src/platform/dosview/find_record.cpp)
target_include_directories(core_freestanding_check PRIVATE src tests/fuzz ${VELLUMIX_CORE_LIMITS})
target_compile_options(core_freestanding_check PRIVATE ${VELLUMIX_WARNINGS} ${VELLUMIX_CORE_FLAGS}
  -fno-stack-protector -fno-asynchronous-unwind-tables -fno-tree-loop-distribute-patterns)
target_compile_definitions(core_freestanding_check PRIVATE VELLUMIX_VERSION="${PROJECT_VERSION}")
target_link_options(core_freestanding_check PRIVATE -nostdlib -static -Wl,-e,_start)

if(VELLUMIX_TESTS)
  include(GoogleTest)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
