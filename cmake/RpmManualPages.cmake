# Run by cpack before it packs the RPM (CPACK_PRE_BUILD_SCRIPTS): the manual
# pages compressed with gzip -9n, as RPM-based distributions ship them, and a
# page that only points at another (a link, or a ".so" page such as
# git-tijiao.1) made a link to the other's compressed file, as in the Debian
# package. rpmbuild's own compression cannot do it here: it renames the pages
# after cpack has listed them by name, and the links in that list are then
# missing.

find_program(gzip_program gzip REQUIRED)
set(man_dir "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/man")
file(GLOB section_dirs LIST_DIRECTORIES true "${man_dir}/man*" "${man_dir}/*/man*")
foreach(section_dir IN LISTS section_dirs)
  if(NOT IS_DIRECTORY "${section_dir}")
    continue()
  endif()
  file(GLOB pages LIST_DIRECTORIES false "${section_dir}/*")
  foreach(page IN LISTS pages)
    get_filename_component(name "${page}" NAME)
    set(target "")
    if(IS_SYMLINK "${page}")
      file(READ_SYMLINK "${page}" target)
    else()
      file(STRINGS "${page}" lines LIMIT_COUNT 2)
      list(LENGTH lines count)
      # ".so man1/tijiao.1": the page in the same section's folder.
      if(count EQUAL 1 AND lines MATCHES "^\\.so [^/ ]+/([^/ ]+)$")
        set(target "${CMAKE_MATCH_1}")
      endif()
    endif()
    if(target STREQUAL "")
      execute_process(COMMAND "${gzip_program}" -9nf "${page}" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "gzip ${page}: ${status}")
      endif()
    else()
      if(target MATCHES "/")
        message(FATAL_ERROR "${page} points outside its folder, at ${target}")
      endif()
      file(REMOVE "${page}")
      file(CREATE_LINK "${target}.gz" "${page}.gz" SYMBOLIC)
    endif()
  endforeach()
endforeach()
