# Makes the Windows distribution (cmake -P): vellumix.exe, the extractor
# programs, README.TXT (the Windows text readme-windows.txt), README.1ST,
# LICENSE.TXT
# and the manual page as a Windows text file (VELLUMIX.TXT, CR LF, no
# overstrike), in DIST and zipped as ZIP.
# Arguments: -DSOURCE= -DDIST= -DZIP= -DPROGRAM= -DEXTRACTORS= -DMANDOC=
# -DEXTRACTOR_NAMES= (the program names of the format table, a list)
file(REMOVE_RECURSE ${DIST})
file(MAKE_DIRECTORY ${DIST})
file(COPY ${PROGRAM} DESTINATION ${DIST})
foreach(name ${EXTRACTOR_NAMES})
  file(COPY ${EXTRACTORS}/${name} DESTINATION ${DIST})
endforeach()
configure_file(${SOURCE}/readme-windows.txt ${DIST}/README.TXT COPYONLY)
configure_file(${SOURCE}/readme.1st ${DIST}/README.1ST COPYONLY)
# The licence travels with every copy, as a Windows text.
file(READ ${SOURCE}/LICENSE licence)
string(REPLACE "\n" "\r\n" licence "${licence}")
file(WRITE ${DIST}/LICENSE.TXT "${licence}")

execute_process(COMMAND ${MANDOC} -T ascii -O width=78 ${SOURCE}/vellumix.1
  OUTPUT_VARIABLE manual RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "mandoc could not render vellumix.1")
endif()
# mandoc marks bold and underline by overstriking (X backspace X, _ backspace X).
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" manual "${manual}")
string(REPLACE "\n" "\r\n" manual "${manual}")
file(WRITE ${DIST}/VELLUMIX.TXT "${manual}")

file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip
  vellumix.exe ${EXTRACTOR_NAMES} README.TXT README.1ST VELLUMIX.TXT LICENSE.TXT
  WORKING_DIRECTORY ${DIST} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the Windows distribution zip could not be made")
endif()
