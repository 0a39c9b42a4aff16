# The Windows build (cmake/toolchains/x86_64-w64-mingw32.cmake), included by
# CMakeLists.txt in place of the Linux libraries and program. It compiles
# what runs on Windows so far, and only that: the platform layer's Windows
# implementation and the parts of the program that ask nothing of the
# system, with their unit tests, to be run under Wine
# (scripts/windows-test). Starting git, waiting for it, the terminal and
# the hooks' person-present rule are not yet behind the platform layer
# (doc/windows.md): their files are left out here rather than half-ported.

# utf8proc from its own source, MIT (THIRD-PARTY-NOTICES), checked against
# the digest of the release it was taken from before a line of it is built.
set(TIJIAO_UTF8PROC_ARCHIVE "${CMAKE_SOURCE_DIR}/../shared/third-party/utf8proc-2.8.0.tar.xz"
    CACHE FILEPATH "utf8proc 2.8.0's source archive, for the Windows build")
set(utf8proc_sha256 7cf70005d86cf39696cb12eceb3760786a3356631eb3bd07ebb875aeae287326)
if(NOT EXISTS "${TIJIAO_UTF8PROC_ARCHIVE}")
  message(FATAL_ERROR "utf8proc's source is not at ${TIJIAO_UTF8PROC_ARCHIVE}: "
    "set TIJIAO_UTF8PROC_ARCHIVE to utf8proc-2.8.0.tar.xz")
endif()
file(SHA256 "${TIJIAO_UTF8PROC_ARCHIVE}" utf8proc_found)
if(NOT utf8proc_found STREQUAL utf8proc_sha256)
  message(FATAL_ERROR "${TIJIAO_UTF8PROC_ARCHIVE} is not utf8proc 2.8.0's source: "
    "its SHA-256 is ${utf8proc_found}, not ${utf8proc_sha256}")
endif()
set(utf8proc_dir ${CMAKE_BINARY_DIR}/third-party/utf8proc-2.8.0)
if(NOT EXISTS ${utf8proc_dir}/utf8proc.c)
  file(ARCHIVE_EXTRACT INPUT "${TIJIAO_UTF8PROC_ARCHIVE}" DESTINATION ${CMAKE_BINARY_DIR}/third-party
    PATTERNS utf8proc-2.8.0/utf8proc.c utf8proc-2.8.0/utf8proc.h utf8proc-2.8.0/utf8proc_data.c
    utf8proc-2.8.0/LICENSE.md)
endif()
# utf8proc.c includes utf8proc_data.c itself.
add_library(utf8proc STATIC ${utf8proc_dir}/utf8proc.c)
target_compile_definitions(utf8proc PUBLIC UTF8PROC_STATIC)
target_compile_options(utf8proc PRIVATE -w)  # not our code: its warnings are not ours to fix
target_include_directories(utf8proc SYSTEM PUBLIC ${utf8proc_dir})

# Nothing but the system's DLLs: the C and C++ runtimes and winpthread go
# into each program.
add_link_options(-static)
# What the platform layer calls: security descriptors (advapi32), random
# numbers (bcrypt), the command line (shell32).
target_link_libraries(tijiao_platform PUBLIC advapi32 bcrypt shell32)
target_sources(tijiao_platform PRIVATE src/platform/windows/child_process.cc
  src/platform/windows/command_line.cc src/platform/windows/program_output.cc
  src/platform/windows/wide.cc)

tijiao_library(base LINKS tijiao_platform SOURCES
  src/base/display_text.cc
  src/base/failure.cc
  src/base/grapheme.cc
  src/base/output.cc
  src/base/program_lookup.cc
  src/base/read_file.cc
  src/base/shell_word.cc
  src/base/trace_windows.cc
  src/base/utf8.cc
  src/base/white_space.cc
  src/base/write_all.cc
)
target_link_libraries(tijiao_base PUBLIC utf8proc)
# The line editor and its screen are the Windows program's next stage (the
# console's VT input); until then the terminal folder is not built.
tijiao_library(questionnaire LINKS tijiao_base SOURCES
  src/questionnaire/control_characters.cc
)
tijiao_library(commit LINKS tijiao_base SOURCES
  src/commit/commit_message.cc
  src/commit/edit_distance.cc
  src/commit/git_reads.cc
  src/commit/git_reads_windows.cc
  src/commit/message_check.cc
  src/commit/message_cleanup.cc
  src/commit/output_relay.cc
  src/commit/rejection_report.cc
  src/commit/temp_file.cc
  src/commit/terminal_safe_text.cc
)
tijiao_library(cli LINKS tijiao_questionnaire tijiao_commit SOURCES
  src/cli/about.cc
  src/cli/commit_msg_hook.cc
  src/cli/flags.cc
  src/cli/hook_caller_windows.cc
  src/cli/program_role.cc
  src/cli/quote.cc
)
target_include_directories(tijiao_cli PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)

# tijiao.exe: the roles that work on Windows so far, the others said to be
# missing (src/cli/windows_main.cc). The role is the program's name, so the
# hook is a copy of it named commit-msg.exe or tijiao-commit-msg.exe.
add_executable(tijiao src/cli/windows_main.cc)
target_link_libraries(tijiao PRIVATE tijiao_cli)

if(TIJIAO_BUILD_TESTS)
  enable_testing()
  # googletest from its source (Debian's googletest package), built for the
  # target like the rest.
  set(TIJIAO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "googletest's source")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TIJIAO_GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL SYSTEM)

  # Each test program runs under Wine as one CTest test, in the prefix that
  # scripts/windows-test makes for the run (WINEPREFIX).
  find_program(TIJIAO_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(TIJIAO_WINE NAMES wine64 wine)
  function(tijiao_windows_tests folder)
    add_executable(tijiao_${folder}_tests ${ARGN})
    target_link_libraries(tijiao_${folder}_tests PRIVATE tijiao_${folder} GTest::gtest_main)
    # The last argument, not ASCII, is ProgramArguments' test's to find; Wine
    # reads the Unix command line by the locale, which must be UTF-8 for it.
    add_test(NAME windows.${folder}
      COMMAND ${TIJIAO_WINE} $<TARGET_FILE:tijiao_${folder}_tests> "提交 — ü")
    set_tests_properties(windows.${folder} PROPERTIES TIMEOUT 120 ENVIRONMENT "LC_ALL=C.UTF-8")
  endfunction()
  tijiao_windows_tests(platform
    src/platform/private_file_test.cc
    src/platform/windows/private_file_test.cc
    src/platform/windows/arguments_test.cc
    src/platform/windows/child_process_test.cc
    src/platform/windows/command_line_test.cc
    src/platform/windows/program_start_test.cc
  )
  # The child that child_process_test.cc starts, beside it.
  add_executable(child_helper src/platform/windows/child_helper.c)
  add_dependencies(tijiao_platform_tests child_helper)
  # The child that command_line_test.cc starts, beside it.
  add_executable(argv_echo src/platform/windows/argv_echo.c)
  target_link_options(argv_echo PRIVATE -municode)
  add_dependencies(tijiao_platform_tests argv_echo)
  # The stand-in git of tests/windows/test_windows_program.py, which builds
  # the same source for Linux itself; standin_git_binary.c makes its output
  # bytes, as Git for Windows' is.
  add_executable(standin_git tests/windows/standin_git.c tests/windows/standin_git_binary.c)
  tijiao_windows_tests(base
    src/base/display_text_test.cc
    src/base/grapheme_test.cc
    src/base/plain_text_test.cc
    src/base/program_lookup_pathext_test.cc
    src/base/read_file_bytes_test.cc
    src/base/utf8_test.cc
    src/base/white_space_test.cc
  )
  tijiao_windows_tests(questionnaire
    src/questionnaire/control_characters_test.cc
  )
  tijiao_windows_tests(commit
    src/commit/commit_message_test.cc
    src/commit/edit_distance_test.cc
    src/commit/message_check_test.cc
    src/commit/message_cleanup_test.cc
    src/commit/output_relay_test.cc
    src/commit/rejection_report_test.cc
    src/commit/terminal_safe_text_test.cc
  )
  tijiao_windows_tests(cli
    src/cli/flags_test.cc
    src/cli/program_role_test.cc
    src/cli/quote_test.cc
  )
endif()
