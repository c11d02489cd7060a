# Builds build/dos/VELLUMIX.COM (and VMXTEST.COM, the test build that logs
# its attribute calls) from the unchanged core and src/platform/dos.
set(VELLUMIX_DOS_SOURCES
  ${VELLUMIX_CORE_SOURCES}
  src/run/main.cpp
  src/platform/dos/start.S
  src/platform/dos/start.cpp
  src/platform/dos/command_line.cpp
  src/platform/dos/exec_blocks.cpp
  src/platform/dosview/program_lookup.cpp
  src/platform/dos/program.cpp
  src/platform/dos/files.cpp
  src/platform/dos/console.cpp
  src/platform/dos/memory.cpp)
set(VELLUMIX_DOS_FLAGS -m16 -march=i386 -Os -ffreestanding -nostdlib -fno-exceptions -fno-rtti
  -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-pie -fcf-protection=none
  -fno-stack-protector -fno-tree-loop-distribute-patterns -g0)
set(VELLUMIX_DOS_LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/src/platform/dos/com.ld)
set(VELLUMIX_DOS_DIR ${CMAKE_BINARY_DIR}/dos)

# com_name: the .COM file name; SOURCES and DEFINITIONS; REPORT_MEMORY for
# the programs that run extractors, whose kept memory is worth printing.
function(vellumix_dos_program target com_name)
  cmake_parse_arguments(DOS "REPORT_MEMORY" "" "SOURCES;DEFINITIONS" ${ARGN})
  set(elf_argument "")
  if(DOS_REPORT_MEMORY)
    set(elf_argument -DELF=$<TARGET_FILE:${target}> -DNM=${CMAKE_NM})
  endif()
  add_executable(${target} ${DOS_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/platform/dos
    ${PROJECT_SOURCE_DIR}/src/platform/dos/limits)
  # The freestanding headers come from the compiler alone (see include/).
  target_include_directories(${target} SYSTEM PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/dos/include)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${VELLUMIX_DOS_FLAGS} -nostdinc++ ${VELLUMIX_WARNINGS}>
    $<$<COMPILE_LANGUAGE:ASM>:-m16 -g0>)
  target_compile_definitions(${target} PRIVATE ${DOS_DEFINITIONS})
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${VELLUMIX_DOS_LINKER_SCRIPT}
    RUNTIME_OUTPUT_DIRECTORY ${VELLUMIX_DOS_DIR})
  target_link_options(${target} PRIVATE -m16 -nostdlib -static -no-pie
    -Wl,-T,${VELLUMIX_DOS_LINKER_SCRIPT} -Wl,--orphan-handling=error -Wl,--build-id=none -Wl,--no-warn-rwx-segments)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary -j .text -j .rodata -j .init_array -j .data
            $<TARGET_FILE:${target}> ${VELLUMIX_DOS_DIR}/${com_name}
    COMMAND ${CMAKE_COMMAND} -DFILE=${VELLUMIX_DOS_DIR}/${com_name} -DLIMIT=16384
            ${elf_argument}
            -P ${PROJECT_SOURCE_DIR}/cmake/report_size.cmake
    VERBATIM)
endfunction()

vellumix_dos_program(vellumix_com VELLUMIX.COM REPORT_MEMORY SOURCES ${VELLUMIX_DOS_SOURCES})

# The DOS distribution: VELLUMIX.COM, README.1ST and the licence as a DOS
# text (LICENSE.TXT), and the three in a zip when Info-ZIP zip is there.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE VELLUMIX_LICENCE)
string(REPLACE "\n" "\r\n" VELLUMIX_LICENCE "${VELLUMIX_LICENCE}")
file(WRITE ${VELLUMIX_DOS_DIR}/dist/LICENSE.TXT "${VELLUMIX_LICENCE}")
find_program(VELLUMIX_ZIP zip)
add_custom_command(TARGET vellumix_com POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELLUMIX_DOS_DIR}/dist
  COMMAND ${CMAKE_COMMAND} -E copy ${VELLUMIX_DOS_DIR}/VELLUMIX.COM ${VELLUMIX_DOS_DIR}/dist/VELLUMIX.COM
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/readme.1st ${VELLUMIX_DOS_DIR}/dist/README.1ST
  VERBATIM)
if(VELLUMIX_ZIP)
  add_custom_command(TARGET vellumix_com POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -f VELLUMIX.ZIP
    COMMAND ${VELLUMIX_ZIP} -q -X -j VELLUMIX.ZIP dist/VELLUMIX.COM dist/README.1ST dist/LICENSE.TXT
    WORKING_DIRECTORY ${VELLUMIX_DOS_DIR}
    VERBATIM)
endif()
vellumix_dos_program(vellumix_test_com VMXTEST.COM REPORT_MEMORY
  SOURCES ${VELLUMIX_DOS_SOURCES} src/platform/dos/call_log.cpp
  DEFINITIONS VELLUMIX_DOS_CALL_LOG)

# The helpers of the DOSBox tests and the benchmark, built with the same
# toolchain: the stand-in extractor and the screen dump.
vellumix_dos_program(dos_stand_in STANDIN.COM
  SOURCES src/platform/dos/start.S tests/dos/stand_in.cpp src/platform/dos/memory.cpp)
vellumix_dos_program(dos_screen SCREEN.COM
  SOURCES src/platform/dos/start.S tests/dos/screen.cpp src/platform/dos/memory.cpp)
