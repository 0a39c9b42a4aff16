# What "cmake --install" puts where, and how CPack packs it.

configure_file(doc/tijiao.1.in man/tijiao.1 @ONLY)

install(TARGETS tijiao RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# "git tijiao" runs git-tijiao from PATH.
install(CODE "
  set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  message(STATUS \"Installing: \${bindir}/git-tijiao -> tijiao\")
  file(CREATE_LINK tijiao \"\${bindir}/git-tijiao\" SYMBOLIC)
")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/tijiao.1 doc/git-tijiao.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completions/tijiao.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tijiao)
# bash-completion loads a completion by command name, and git's completion
# asks for git-tijiao when it meets "git tijiao".
install(CODE "
  set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/bash-completion/completions\")
  file(CREATE_LINK tijiao \"\${dir}/git-tijiao\" SYMBOLIC)
")
install(FILES completions/_tijiao DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)

set(CPACK_PACKAGE_NAME tijiao)
set(CPACK_PACKAGE_VENDOR "tijiao developers")
set(CPACK_PACKAGE_CONTACT "tijiao developers <${TIJIAO_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write a git commit message in a fixed layout and commit it")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TIJIAO_WEBSITE}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "tijiao developers <${TIJIAO_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_DEPENDS git)
set(CPACK_DEBIAN_PACKAGE_SECTION vcs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary above becomes the first line; this is the long description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "tijiao shows a numbered menu of eight commit types, asks six questions in\n\
Simplified Chinese (type, scope, subject, body, breaking change, closed\n\
issues), lays the answers out as a commit message and commits it with\n\
git commit -F, optionally amending and signing. Answers can be typed at a\n\
terminal or piped in by a script. It also runs as the git subcommand\n\
git tijiao.")
include(CPack)
