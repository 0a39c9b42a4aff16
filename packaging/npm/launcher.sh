#!/bin/sh
# The command that npm and pnpm put in node_modules/.bin for tijiao. It runs
# the program of the platform package (@tijiao/linux-x64, @tijiao/linux-arm64)
# that the package manager installed beside this one, under this command's
# name: the program takes its role (the dialogue, or one of git's hooks)
# from that name. Node is not started and nothing is fetched: the program
# came with the install, as an optional dependency chosen by os and cpu.

machine=$(uname -sm)
case $machine in
  "Linux x86_64") platform=linux-x64 ;;
  "Linux aarch64" | "Linux arm64") platform=linux-arm64 ;;
  *) platform= ;;
esac

# The way npm lays a project out, taken first because a hook runs on every
# commit: node_modules/.bin/NAME links to ../tijiao/bin/NAME, and the
# platform package is node_modules/@tijiao/PLATFORM beside it. Reading the
# link would cost a process.
case $0 in
  */.bin/tijiao | */.bin/git-tijiao | */.bin/tijiao-prepare-commit-msg | */.bin/tijiao-commit-msg | \
  */.bin/tijiao-pre-receive)
    if [ -n "$platform" ] && [ -x "${0%/*}/../@tijiao/$platform/bin/${0##*/}" ]; then
      exec "${0%/*}/../@tijiao/$platform/bin/${0##*/}" "$@"
    fi
    ;;
esac

# Otherwise (pnpm's .bin/NAME runs this file by its path; a link of one's
# own): follow the links to the file itself, inside this package.
self=$0
while [ -L "$self" ]; do
  link=$(readlink "$self") || break
  case $link in
    /*) self=$link ;;
    *) case $self in */*) self=${self%/*}/$link ;; *) self=$link ;; esac ;;
  esac
done
case $self in */*) package=${self%/*}/.. ;; *) package=.. ;; esac

# The name decides the role, as with the program itself: a hook's name (a
# link in a hooks folder) or this file's own name.
name=${0##*/}
case $name in
  prepare-commit-msg | tijiao-prepare-commit-msg) name=tijiao-prepare-commit-msg ;;
  commit-msg | tijiao-commit-msg) name=tijiao-commit-msg ;;
  pre-receive | tijiao-pre-receive) name=tijiao-pre-receive ;;
  *) name=${self##*/} ;;
esac

if [ -n "$platform" ]; then
  # Nested under this package, beside it (npm's hoisting, pnpm's virtual
  # store), or in a node_modules further up, as Node would look.
  for candidate in "$package/node_modules/@tijiao/$platform" "$package/../@tijiao/$platform"; do
    if [ -x "$candidate/bin/$name" ]; then exec "$candidate/bin/$name" "$@"; fi
  done
  dir=$(cd "$package/.." 2>/dev/null && pwd -P) || dir=
  while [ -n "$dir" ]; do
    candidate=$dir/node_modules/@tijiao/$platform
    if [ -x "$candidate/bin/$name" ]; then exec "$candidate/bin/$name" "$@"; fi
    [ "$dir" = / ] && break
    dir=${dir%/*}
    [ -n "$dir" ] || dir=/
  done
  wanted="@tijiao/$platform"
else
  wanted="@tijiao/linux-x64 / @tijiao/linux-arm64"
fi

cat >&2 <<MESSAGE
tijiao：没有找到适合本机（$machine）的 tijiao 程序（$wanted）。
  程序装在 npm 包 @tijiao/linux-x64 与 @tijiao/linux-arm64 里，是 tijiao 的可选依赖，
  npm 与 pnpm 按本机的系统和处理器只装其中合适的一个。安装时略过了可选依赖
  （--omit=optional、--no-optional），或者本机不是 x86-64 或 aarch64 的 Linux。
  请不带 --omit=optional 重新安装（npm install --save-dev tijiao），
  或者改用 .deb、RPM 或发布包（见 tijiao 的 doc/install.md）。
tijiao: no tijiao program for this machine ($machine) was found ($wanted).
  The program comes in the npm packages @tijiao/linux-x64 and @tijiao/linux-arm64,
  optional dependencies of tijiao of which npm and pnpm install the one that fits
  the machine's system and processor. The install left optional dependencies out
  (--omit=optional, --no-optional), or this machine is not Linux on x86-64 or aarch64.
  Install again without --omit=optional (npm install --save-dev tijiao), or use
  the .deb, the RPM or a release tarball (see tijiao's doc/install.md).
MESSAGE
exit 1
