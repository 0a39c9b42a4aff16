# What "cmake --install" puts where, and how CPack packs it.
#
# Two ways out of a build:
#   - the default (static program): a source install, the release tarball
#     with "cpack -G TGZ", or the RPM with "cpack -G RPM";
#   - -DTIJIAO_STATIC=OFF -DTIJIAO_DEBIAN_PACKAGE=ON: the Debian package with
#     "cpack -G DEB", laid out as Debian wants it (compressed manual pages, a
#     copyright file and a changelog in Debian's formats).

option(TIJIAO_DEBIAN_PACKAGE "Lay the install out for the Debian package (cpack -G DEB)" OFF)
if(TIJIAO_DEBIAN_PACKAGE AND TIJIAO_STATIC)
  message(FATAL_ERROR "TIJIAO_DEBIAN_PACKAGE needs -DTIJIAO_STATIC=OFF: a Debian package links "
    "its programs against the shared libraries")
endif()

set(tijiao_maintainer "tijiao developers <${TIJIAO_EMAIL}>")

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Creates the symbolic link DIR/NAME -> TARGET at install time; DIR is
# relative to the install prefix. file(INSTALL) records what it installs in
# install_manifest.txt and file(CREATE_LINK) does not, so the link is
# recorded here, as file(INSTALL) records, without DESTDIR: removing what the
# manifest lists must remove the links too, or they are left pointing at
# nothing.
function(tijiao_install_link dir name target)
  install(CODE "
    set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dir}\")
    message(STATUS \"Installing: \${dir}/${name} -> ${target}\")
    file(MAKE_DIRECTORY \"\${dir}\")
    file(CREATE_LINK ${target} \"\${dir}/${name}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/${dir}/${name}\")
  ")
endfunction()

install(TARGETS tijiao RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# "git tijiao" runs git-tijiao from PATH.
tijiao_install_link(${CMAKE_INSTALL_BINDIR} git-tijiao tijiao)

# git's hooks: the program run under a hook's name is that hook. A folder of
# all three, for "git config core.hooksPath PREFIX/lib/tijiao/hooks" (on a
# server, the pre-receive check of every repository) or one link into a
# repository's hooks folder; and by name in PATH, for hook managers that run
# a command, GitLab's and Gitea's pre-receive.d, and the range check in CI.
set(tijiao_hooks prepare-commit-msg commit-msg pre-receive)
set(tijiao_hooks_dir lib/tijiao/hooks)
file(RELATIVE_PATH tijiao_from_hooks /prefix/${tijiao_hooks_dir}
  /prefix/${CMAKE_INSTALL_BINDIR}/tijiao)
foreach(hook IN LISTS tijiao_hooks)
  tijiao_install_link(${tijiao_hooks_dir} ${hook} ${tijiao_from_hooks})
  tijiao_install_link(${CMAKE_INSTALL_BINDIR} tijiao-${hook} tijiao)
endforeach()

install(FILES completions/tijiao.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tijiao)
# bash-completion loads a completion by command name, and git's completion
# asks for git-tijiao when it meets "git tijiao".
tijiao_install_link(${CMAKE_INSTALL_DATADIR}/bash-completion/completions git-tijiao tijiao)
# zsh looks in site-functions under its own prefix and /usr/local; Debian's
# zsh looks for a package's completions in vendor-completions.
if(TIJIAO_DEBIAN_PACKAGE)
  set(tijiao_zsh_dir ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
else()
  set(tijiao_zsh_dir ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endif()
install(FILES completions/_tijiao completions/_git-tijiao DESTINATION ${tijiao_zsh_dir})

# The manual page in English, and its Chinese translation where man looks in
# a Chinese locale. git-tijiao.1, which "git tijiao --help" opens, is the same
# page in each.
set(tijiao_man_pages man1/tijiao.1 zh_CN/man1/tijiao.1)
configure_file(doc/tijiao.1.in man/man1/tijiao.1 @ONLY)
configure_file(doc/zh_CN/tijiao.1.in man/zh_CN/man1/tijiao.1 @ONLY)

if(NOT TIJIAO_DEBIAN_PACKAGE)
  foreach(page IN LISTS tijiao_man_pages)
    get_filename_component(section_dir ${page} DIRECTORY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/${page} doc/git-tijiao.1
      DESTINATION ${CMAKE_INSTALL_MANDIR}/${section_dir})
    # The hooks' commands in PATH are the program, and so is their page.
    foreach(hook IN LISTS tijiao_hooks)
      tijiao_install_link(${CMAKE_INSTALL_MANDIR}/${section_dir} tijiao-${hook}.1 tijiao.1)
    endforeach()
  endforeach()
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The README and the guides in doc/, which the manual pages point at.
file(GLOB tijiao_guides CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/doc/*.md)
install(FILES README.md ${tijiao_guides} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The static program carries code of the C and C++ runtime libraries and of
# utf8proc, and with it the notices that their licences ask for. The copy
# that is installed ends with the archives and versions that this build links.
function(tijiao_write_notices output)
  set(runtimes "")
  find_program(TIJIAO_DPKG_QUERY dpkg-query)
  mark_as_advanced(TIJIAO_DPKG_QUERY)
  set(archives "")
  foreach(archive libc.a libstdc++.a libgcc.a libgcc_eh.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${archive}
      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    list(APPEND archives "${path}")
  endforeach()
  list(APPEND archives "${UTF8PROC_ARCHIVE}")
  foreach(path IN LISTS archives)
    get_filename_component(path "${path}" REALPATH)
    set(origin "")
    if(TIJIAO_DPKG_QUERY AND EXISTS "${path}")
      execute_process(COMMAND ${TIJIAO_DPKG_QUERY} -S "${path}"
        OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET)
      # "libutf8proc-dev:arm64: PATH" where the package is installed for
      # more than one architecture (multiarch): the version asked for is
      # that architecture's, not every one's.
      if(status EQUAL 0 AND owner MATCHES "^([^:, ]+)(:[^:, ]+)?: ")
        set(package ${CMAKE_MATCH_1})
        execute_process(COMMAND ${TIJIAO_DPKG_QUERY} -W "-f=\${Version}" ${package}${CMAKE_MATCH_2}
          OUTPUT_VARIABLE version RESULT_VARIABLE status ERROR_QUIET)
        if(status EQUAL 0)
          set(origin ", from the Debian package ${package} ${version}")
        endif()
      endif()
    endif()
    string(APPEND runtimes "  ${path}${origin}\n")
  endforeach()
  if(CMAKE_CROSSCOMPILING)
    # getconf would tell this machine's C library: the target's is the one
    # that the cross compiler's headers describe.
    execute_process(COMMAND ${CMAKE_C_COMPILER} -dM -E -include features.h -x c /dev/null
      OUTPUT_VARIABLE macros ERROR_QUIET)
    set(libc_version "")
    if(macros MATCHES "#define __GLIBC__ ([0-9]+)")
      set(major ${CMAKE_MATCH_1})
      if(macros MATCHES "#define __GLIBC_MINOR__ ([0-9]+)")
        set(libc_version "glibc ${major}.${CMAKE_MATCH_1}")
      endif()
    endif()
  else()
    execute_process(COMMAND getconf GNU_LIBC_VERSION
      OUTPUT_VARIABLE libc_version OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(libc_version STREQUAL "")
    set(libc_version "the C library of the build machine")
  endif()
  set(compiler "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(compiler "GCC ${CMAKE_CXX_COMPILER_VERSION}")
  endif()
  file(READ THIRD-PARTY-NOTICES notices)
  file(WRITE ${output} "${notices}
==============================================================================
This copy
==============================================================================

tijiao ${tijiao_version} was linked statically with ${libc_version}, the runtime
libraries of ${compiler} and utf8proc, out of these archives:

${runtimes}
The source of tijiao ${tijiao_version}: ${TIJIAO_WEBSITE}
")
endfunction()

if(TIJIAO_STATIC)
  tijiao_write_notices(${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS THIRD-PARTY-NOTICES)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

if(TIJIAO_DEBIAN_PACKAGE)
  find_program(TIJIAO_GZIP gzip REQUIRED)
  mark_as_advanced(TIJIAO_GZIP)
  set(tijiao_debian_dir ${CMAKE_CURRENT_BINARY_DIR}/debian)

  # A stripped install (as cpack makes) drops what dh_strip drops too: the
  # compilers' .comment section and the .note section.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      set(program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tijiao\")
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
        --remove-section=.note \"\${program}\" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"strip \${program}: \${status}\")
      endif()
    endif()
  ")

  # Debian wants every manual page compressed, and a page that only points at
  # another as a link to it.
  set(tijiao_debian_files "")
  foreach(page IN LISTS tijiao_man_pages)
    add_custom_command(OUTPUT ${tijiao_debian_dir}/man/${page}.gz
      COMMAND ${CMAKE_COMMAND} -DGZIP=${TIJIAO_GZIP} -DINPUT=${CMAKE_CURRENT_BINARY_DIR}/man/${page}
        -DOUTPUT=${tijiao_debian_dir}/man/${page}.gz -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/Gzip.cmake
      DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/${page} cmake/Gzip.cmake
      COMMENT "Compressing the manual page ${page}" VERBATIM)
    list(APPEND tijiao_debian_files ${tijiao_debian_dir}/man/${page}.gz)
    get_filename_component(section_dir ${page} DIRECTORY)
    install(FILES ${tijiao_debian_dir}/man/${page}.gz
      DESTINATION ${CMAKE_INSTALL_MANDIR}/${section_dir})
    tijiao_install_link(${CMAKE_INSTALL_MANDIR}/${section_dir} git-tijiao.1.gz tijiao.1.gz)
    foreach(hook IN LISTS tijiao_hooks)
      tijiao_install_link(${CMAKE_INSTALL_MANDIR}/${section_dir} tijiao-${hook}.1.gz tijiao.1.gz)
    endforeach()
  endforeach()

  add_custom_command(OUTPUT ${tijiao_debian_dir}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md
      -DOUTPUT=${tijiao_debian_dir}/changelog -DPACKAGE=tijiao -DVERSION=${PROJECT_VERSION}
      -DBUILD_VERSION=${tijiao_version} -DBUILD_DATE=${tijiao_build_date}
      -DMAINTAINER=${tijiao_maintainer} -DFORMAT=debian -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/Changelog.cmake
    COMMAND ${CMAKE_COMMAND} -DGZIP=${TIJIAO_GZIP} -DINPUT=${tijiao_debian_dir}/changelog
      -DOUTPUT=${tijiao_debian_dir}/changelog.gz -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/Gzip.cmake
    DEPENDS CHANGELOG.md cmake/Changelog.cmake cmake/Gzip.cmake
    COMMENT "Writing the Debian changelog" VERBATIM)
  list(APPEND tijiao_debian_files ${tijiao_debian_dir}/changelog.gz)
  add_custom_target(debian_files ALL DEPENDS ${tijiao_debian_files})

  configure_file(packaging/debian/copyright.in ${tijiao_debian_dir}/copyright @ONLY)
  install(FILES ${tijiao_debian_dir}/copyright ${tijiao_debian_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME tijiao)
# Every package carries the build's version, in its fields and its file name:
# a build between releases is not packaged as the release before it.
set(CPACK_PACKAGE_VERSION "${tijiao_version}")
set(CPACK_PACKAGE_VENDOR "tijiao developers")
set(CPACK_PACKAGE_CONTACT "${tijiao_maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write a git commit message in a fixed layout and commit it")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TIJIAO_WEBSITE}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackGenerators.cmake)
if(TIJIAO_DEBIAN_PACKAGE)
  set(CPACK_GENERATOR DEB)
else()
  set(CPACK_GENERATOR TGZ)
endif()
configure_file(cmake/CPackGenerators.cmake.in CPackGenerators.cmake @ONLY)

# The release tarball: tijiao-VERSION-linux-ARCH.tar.gz with bin/ and share/
# under one directory of the same name, and its SHA-256 sum beside it.
set(CPACK_PACKAGE_FILE_NAME "tijiao-${tijiao_version}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_PACKAGE_CHECKSUM SHA256)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${tijiao_maintainer}")
# dpkg-shlibdeps adds the shared libraries that the program loads.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS git)
set(CPACK_DEBIAN_PACKAGE_SECTION vcs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# The summary above becomes the first line; this is the long description.
set(tijiao_description
  "tijiao shows a numbered menu of eight commit types, asks six questions in\n\
Simplified Chinese (type, scope, subject, body, breaking change, closed\n\
issues), lays the answers out as a commit message and commits it with\n\
git commit -F, optionally amending and signing. Answers can be typed at a\n\
terminal or piped in by a script. It also runs as the git subcommand\n\
git tijiao.")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${tijiao_description}")

# The RPM, made from the static program so that it needs nothing but git on
# any RPM-based distribution back to rpm 4.11 (CentOS 7): the payload in xz,
# which every rpm since 4.7 reads (not zstd, which rpm 4.14 was the first to
# read), and no dependency on a C library's symbol versions. It is installed
# under /usr only: the completions and manual pages are where the system
# looks for them.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP Development/Tools)
set(CPACK_RPM_PACKAGE_URL "${TIJIAO_WEBSITE}")
set(CPACK_RPM_PACKAGE_SUMMARY "Write a git commit message in a fixed layout and commit it")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${tijiao_description}")
set(CPACK_RPM_PACKAGE_REQUIRES git)
set(CPACK_RPM_COMPRESSION_TYPE xz)
# The directories that the system or other packages own (filesystem,
# man-pages, bash-completion, zsh) stay theirs: the package owns only its own.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
  /usr/share/bash-completion /usr/share/bash-completion/completions
  /usr/share/man /usr/share/man/man1 /usr/share/man/zh_CN /usr/share/man/zh_CN/man1
  /usr/share/zsh /usr/share/zsh/site-functions)
# The licence and notices stay installed where documentation is left out
# (rpm --excludedocs, as container images do).
set(CPACK_RPM_USER_FILELIST
  "%license /usr/${CMAKE_INSTALL_DOCDIR}/LICENSE"
  "%license /usr/${CMAKE_INSTALL_DOCDIR}/THIRD-PARTY-NOTICES")
# rpmbuild would otherwise add links under /usr/lib/.build-id, which other
# packages' links may collide with and which a static program without a
# debuginfo package has no use for.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none\n%define packager ${tijiao_maintainer}")
# Written by cpack from CHANGELOG.md, and the manual pages compressed
# (CPackGenerators.cmake).
set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_CURRENT_BINARY_DIR}/rpm/changelog)
include(CPack)
