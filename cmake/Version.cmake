# The version of tijiao, from one place: CHANGELOG.md. A release is the
# changelog's newest section headed "## [X.Y.Z] - YYYY-MM-DD"; releasing
# means writing that heading over what "## [Unreleased]" listed, and tagging
# the commit vX.Y.Z.
#
# A build between releases (the unreleased section lists changes) is not
# that release: it is named X.Y.Z+N.gHASH, git's distance from the tag vX.Y.Z
# and the commit's short name, the way `git describe` names it. Without that
# tag it is X.Y.Z+gHASH, and without git (a copy of the source) X.Y.Z+unreleased.
# "+" is semantic versioning's build metadata, and it sorts after X.Y.Z in
# dpkg and rpm alike, so a snapshot package upgrades the release it follows.
#
# Sets, for a file that includes it (before project(), which takes
# tijiao_release_version):
#   tijiao_release_version  X.Y.Z, the newest released section;
#   tijiao_release_date     its date;
#   tijiao_version          what the build is: X.Y.Z or X.Y.Z+...;
#   tijiao_npm_version      the same for npm, which drops build metadata and
#                           would publish X.Y.Z+... as X.Y.Z: a pre-release of
#                           the next patch, X.Y.(Z+1)-dev.N.gHASH, sorts after
#                           X.Y.Z and before any later release;
#   tijiao_unreleased       TRUE when the unreleased section lists changes;
#   tijiao_build_date       the release's date, or between releases the date
#                           of the commit built (today's without git): the
#                           packages' changelogs date their newest entry so.
# Run as a script, it prints one of them:
#   cmake -DSOURCE_DIR=. [-DPRINT=version|release|npm|date] (date: the build's) -P cmake/Version.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
if(NOT DEFINED SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

file(STRINGS "${SOURCE_DIR}/CHANGELOG.md" tijiao_changelog_lines ENCODING UTF-8)
set(tijiao_release_version "")
set(tijiao_unreleased FALSE)
set(_tv_section "")
foreach(_tv_line IN LISTS tijiao_changelog_lines)
  if(_tv_line MATCHES "^## ")
    if(_tv_line MATCHES "^## \\[Unreleased\\]")
      set(_tv_section unreleased)
    elseif(_tv_line MATCHES "^## \\[([0-9]+\\.[0-9]+\\.[0-9]+)\\] - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
      set(tijiao_release_version "${CMAKE_MATCH_1}")
      set(tijiao_release_date "${CMAKE_MATCH_2}")
      break()
    else()
      message(FATAL_ERROR "CHANGELOG.md: cannot read the heading \"${_tv_line}\": a release is "
        "\"## [X.Y.Z] - YYYY-MM-DD\"")
    endif()
  elseif(_tv_section STREQUAL "unreleased" AND _tv_line MATCHES "^- ")
    set(tijiao_unreleased TRUE)
  endif()
endforeach()
if(tijiao_release_version STREQUAL "")
  message(FATAL_ERROR "CHANGELOG.md has no released section \"## [X.Y.Z] - YYYY-MM-DD\"")
endif()

set(tijiao_version "${tijiao_release_version}")
set(tijiao_build_date "${tijiao_release_date}")
set(tijiao_npm_version "${tijiao_release_version}")
set(tijiao_version_git_files "")
if(tijiao_unreleased)
  set(_tv_suffix unreleased)
  set(_tv_npm_suffix dev)
  string(TIMESTAMP tijiao_build_date "%Y-%m-%d" UTC)
  find_program(TIJIAO_GIT git)
  mark_as_advanced(TIJIAO_GIT)
  if(TIJIAO_GIT AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND "${TIJIAO_GIT}" -C "${SOURCE_DIR}" rev-parse --short=7 HEAD
      OUTPUT_VARIABLE _tv_hash RESULT_VARIABLE _tv_status
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_tv_status EQUAL 0 AND NOT _tv_hash STREQUAL "")
      set(_tv_suffix "g${_tv_hash}")
      set(_tv_npm_suffix "dev.g${_tv_hash}")
      execute_process(COMMAND "${TIJIAO_GIT}" -C "${SOURCE_DIR}" log -1 --format=%cd --date=short
        OUTPUT_VARIABLE _tv_date RESULT_VARIABLE _tv_status
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(_tv_status EQUAL 0 AND _tv_date MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
        set(tijiao_build_date "${_tv_date}")
      endif()
      execute_process(COMMAND "${TIJIAO_GIT}" -C "${SOURCE_DIR}" rev-list --count
          "refs/tags/v${tijiao_release_version}..HEAD"
        OUTPUT_VARIABLE _tv_distance RESULT_VARIABLE _tv_status
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(_tv_status EQUAL 0 AND _tv_distance MATCHES "^[0-9]+$")
        set(_tv_suffix "${_tv_distance}.g${_tv_hash}")
        set(_tv_npm_suffix "dev.${_tv_distance}.g${_tv_hash}")
      endif()
      # A commit or a checkout moves HEAD and writes its log: the build
      # configures itself again and takes the new name.
      execute_process(COMMAND "${TIJIAO_GIT}" -C "${SOURCE_DIR}" rev-parse --path-format=absolute
          --git-path logs/HEAD
        OUTPUT_VARIABLE _tv_head_log RESULT_VARIABLE _tv_status
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(_tv_status EQUAL 0 AND EXISTS "${_tv_head_log}")
        list(APPEND tijiao_version_git_files "${_tv_head_log}")
      endif()
    endif()
  endif()
  set(tijiao_version "${tijiao_release_version}+${_tv_suffix}")
  string(REPLACE "." ";" _tv_parts "${tijiao_release_version}")
  list(GET _tv_parts 0 _tv_major)
  list(GET _tv_parts 1 _tv_minor)
  list(GET _tv_parts 2 _tv_patch)
  math(EXPR _tv_patch "${_tv_patch} + 1")
  set(tijiao_npm_version "${_tv_major}.${_tv_minor}.${_tv_patch}-${_tv_npm_suffix}")
endif()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED PRINT OR PRINT STREQUAL "version")
    set(_tv_printed "${tijiao_version}")
  elseif(PRINT STREQUAL "release")
    set(_tv_printed "${tijiao_release_version}")
  elseif(PRINT STREQUAL "npm")
    set(_tv_printed "${tijiao_npm_version}")
  elseif(PRINT STREQUAL "date")
    set(_tv_printed "${tijiao_build_date}")
  else()
    message(FATAL_ERROR "Version.cmake: PRINT is \"${PRINT}\", not version, release, npm or date")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${_tv_printed}")
endif()
