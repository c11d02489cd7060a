# What `cmake --install` puts in place, and the Debian package that CPack
# makes of the same (cpack -G DEB in the build folder):
#   bin/vellumix, bin/vellumix-extract and its three names (links)
#   share/man/man1/vellumix.1.gz, vellumix-extract.1.gz and its three names
#   share/doc/vellumix/{readme.1st,README.md,docs/*.md,copyright,changelog.gz}
#   share/vellumix/VELLUMIX.COM and VELLUMIX.ZIP, when the DOS build is on
#
# Every rule is in the component "vellumix" and the package is made of its
# components, so that cpack's own install writes its file list to
# install_manifest_vellumix.txt: build/install_manifest.txt stays the list
# of what `cmake --install` put in place, for taking it away again.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME vellumix)

# Installed programs carry no symbols or debug information; the build
# folder keeps its own for debugging.
option(VELLUMIX_INSTALL_STRIPPED "Strip the installed programs" ON)
if(VELLUMIX_INSTALL_STRIPPED)
  install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
endif()
install(TARGETS vellumix vellumix-extract RUNTIME DESTINATION bin)

# The extractor names as links beside the program, made in the build folder
# and installed as files, so that install_manifest.txt (and the package)
# lists them.
set(VELLUMIX_LINK_DIR ${CMAKE_BINARY_DIR}/install-links)
foreach(name ${VELLUMIX_EXTRACTOR_NAMES})
  add_custom_command(TARGET vellumix-extract POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELLUMIX_LINK_DIR}
    COMMAND ${CMAKE_COMMAND} -E create_symlink vellumix-extract ${VELLUMIX_LINK_DIR}/${name})
  install(FILES ${VELLUMIX_LINK_DIR}/${name} DESTINATION bin)
endforeach()

# The manual pages and the changelog compressed as Debian ships them, with
# no name or time stamp in the gzip header, so that every build gives the
# same bytes; the copyright file in Debian's machine-readable form, made
# from LICENSE.
set(VELLUMIX_DOC_BUILD_DIR ${CMAKE_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${VELLUMIX_DOC_BUILD_DIR})
set(VELLUMIX_COMPRESSED_DOCS)
foreach(pair vellumix.1:vellumix.1.gz vellumix-extract.1:vellumix-extract.1.gz
    packaging/changelog:changelog.gz)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 compressed)
  add_custom_command(OUTPUT ${VELLUMIX_DOC_BUILD_DIR}/${compressed}
    COMMAND sh -c "gzip -9nc < \"$1\" > \"$2\"" sh ${PROJECT_SOURCE_DIR}/${source}
      ${VELLUMIX_DOC_BUILD_DIR}/${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND VELLUMIX_COMPRESSED_DOCS ${VELLUMIX_DOC_BUILD_DIR}/${compressed})
endforeach()
add_custom_target(vellumix_docs ALL DEPENDS ${VELLUMIX_COMPRESSED_DOCS})
foreach(name ${VELLUMIX_EXTRACTOR_NAMES})
  file(CREATE_LINK vellumix-extract.1.gz ${VELLUMIX_DOC_BUILD_DIR}/${name}.1.gz SYMBOLIC)
  install(FILES ${VELLUMIX_DOC_BUILD_DIR}/${name}.1.gz DESTINATION share/man/man1)
endforeach()
install(FILES ${VELLUMIX_DOC_BUILD_DIR}/vellumix.1.gz ${VELLUMIX_DOC_BUILD_DIR}/vellumix-extract.1.gz
  DESTINATION share/man/man1)

# LICENSE's text after its copyright line, each line indented by one blank
# and an empty line as " .", as a License paragraph holds it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE VELLUMIX_LICENSE_TEXT)
string(REGEX REPLACE "^.*Copyright[^\n]*\n\n" "" VELLUMIX_LICENSE_TEXT "${VELLUMIX_LICENSE_TEXT}")
string(REGEX REPLACE "\n+$" "" VELLUMIX_LICENSE_TEXT "${VELLUMIX_LICENSE_TEXT}")
string(REPLACE "\n\n" "\n.\n" VELLUMIX_LICENSE_TEXT "${VELLUMIX_LICENSE_TEXT}")
string(REPLACE "\n" "\n " VELLUMIX_LICENSE_TEXT " ${VELLUMIX_LICENSE_TEXT}")
configure_file(packaging/copyright.in ${VELLUMIX_DOC_BUILD_DIR}/copyright @ONLY)

install(FILES readme.1st README.md ${VELLUMIX_DOC_BUILD_DIR}/copyright
  ${VELLUMIX_DOC_BUILD_DIR}/changelog.gz DESTINATION share/doc/vellumix)
install(DIRECTORY docs DESTINATION share/doc/vellumix FILES_MATCHING PATTERN "*.md")
if(TARGET vellumix_com)
  install(FILES ${VELLUMIX_DOS_DIR}/VELLUMIX.COM DESTINATION share/vellumix)
  if(VELLUMIX_ZIP)
    install(FILES ${VELLUMIX_DOS_DIR}/VELLUMIX.ZIP DESTINATION share/vellumix)
  endif()
endif()

# Everything that `cmake --install` takes and nothing else (no tests):
# what scripts/run.sh builds, so that an install after it finds every file.
add_custom_target(vellumix_installable)
add_dependencies(vellumix_installable vellumix vellumix-extract vellumix_docs)
if(TARGET vellumix_com)
  add_dependencies(vellumix_installable vellumix_com)
endif()

# The Debian package. dpkg-shlibdeps reads the libraries the programs are
# linked to and makes Depends of them (libc6, zlib1g, liblhasa0), so that
# the package asks for the versions it was built against; the extractor
# programs read most archives themselves and hand the rest (zip methods such as shrink and implode, arj method 4, an lzh
# method liblhasa lacks) to unzip or 7-Zip, which it therefore recommends:
# without them those archives are told as "the tool is not installed".
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellumix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "vellumix developers <vellumix@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "files the FILE_ID.DIZ of archives in DESCRIPT.ION")
set(CPACK_PACKAGE_DESCRIPTION [[For every zip, arj and lzh archive that one wildcard file specification
matches, vellumix pulls out FILE_ID.DIZ, folds it into one line of
40-column lines and appends it to the description list of the archive's
folder, then leaves the list hidden, as DOS file managers and BBS
software read it. VELLUMIX.COM, the same tool for MS-DOS, is in
/usr/share/vellumix.]])
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "unzip, p7zip-full")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL vellumix)
include(CPack)
