# SPDX-License-Identifier: MIT
# Run by CPack on the staged files, before it builds the package: the program without its
# compilers' notes, the manual page compressed as Debian wants it, and the changelog beside the
# copyright file. The package is native (built by the project from its own sources, no Debian
# revision), so its changelog is changelog.gz. Dates come from SOURCE_DATE_EPOCH when it is
# set, so that two package builds give the same bytes.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

foreach(tool IN ITEMS dpkg-shlibdeps file gzip objcopy)
  find_program(tool_path_${tool} ${tool})
  if(NOT tool_path_${tool})
    # Without them CPack would build a package whose dependencies carry no versions.
    message(FATAL_ERROR
            "the Debian package needs ${tool} (Debian packages dpkg-dev, file, gzip, binutils)")
  endif()
endforeach()

# gzip -9n: best compression, and neither the file name nor its time in the header.
function(compress_for_debian file)
  execute_process(COMMAND ${tool_path_gzip} -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endfunction()

# The compilers' names and versions in .comment are of no use in the shipped program and its
# modules; Debian's own packages leave them out as well.
file(GLOB_RECURSE programs "${root}/bin/*" "${root}/lib/*.so")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${tool_path_objcopy} --remove-section=.comment "${program}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objcopy --remove-section=.comment ${program} failed")
  endif()
endforeach()

file(GLOB manual_pages "${root}/share/man/man*/*.[1-9]")
foreach(page IN LISTS manual_pages)
  compress_for_debian("${page}")
endforeach()

string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(changelog "${root}/share/doc/${CPACK_PACKAGE_NAME}/changelog")
file(WRITE "${changelog}"
  "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n"
  "\n"
  "  * Package of ${CPACK_PACKAGE_NAME} ${CPACK_PACKAGE_VERSION}, built from its own sources.\n"
  "\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${changelog_date}\n")
compress_for_debian("${changelog}")
