// old_kernel COMMAND [ARG...]: runs COMMAND as if on Linux 3.10, the oldest
// kernel tijiao is meant to run on (CentOS 7's). Every system call that a
// later kernel added fails with ENOSYS, as it would there, for COMMAND and
// for everything it starts: the filter is inherited across fork and exec
// and cannot be taken off.
//
// Where system call numbers come from: each architecture's table only ever
// grows at its end, so "added after 3.10" is "numbered after 3.10's last
// call", which was finit_module on both tables below (see
// asm/unistd_64.h and asm-generic/unistd.h):
//   x86_64   finit_module = 313; 314 onwards is sched_setattr (3.14),
//            getrandom 318, memfd_create 319, execveat 322, copy_file_range
//            326, preadv2 327, statx 332, rseq 334, pidfd_send_signal 424,
//            pidfd_open 434, clone3 435, close_range 436, openat2 437,
//            faccessat2 439, epoll_pwait2 441, ... The x32 calls (numbers
//            with bit 0x40000000) are above that bound as well.
//   aarch64  finit_module = 273; 274 onwards is sched_setattr, getrandom
//            278, memfd_create 279, execveat 281, copy_file_range 285,
//            preadv2 286, statx 291, rseq 293, pidfd_open 434, clone3 435, ...
// A call made in another calling convention than the program's own (i386
// through int 0x80, 32-bit ARM) fails the same way: nothing here uses one,
// and its numbers mean other calls.
//
// On any other architecture it refuses to run: unfiltered, it would prove
// nothing.
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

#if defined(__x86_64__)
#define NATIVE_ARCH AUDIT_ARCH_X86_64
#define FIRST_AFTER_3_10 314u
#elif defined(__aarch64__)
#define NATIVE_ARCH AUDIT_ARCH_AARCH64
#define FIRST_AFTER_3_10 274u
#endif

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: old_kernel COMMAND [ARG...]\n");
    return 2;
  }
#ifndef NATIVE_ARCH
  fprintf(stderr, "old_kernel: no table of Linux 3.10's system calls for this architecture\n");
  return 2;
#else
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NATIVE_ARCH, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      // Unsigned: the x32 bit makes a number larger still.
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, FIRST_AFTER_3_10, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {
      .len = (unsigned short)(sizeof filter / sizeof filter[0]),
      .filter = filter,
  };
  // Without privileges a filter may only be installed by a process that can
  // gain none through exec.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    fprintf(stderr, "old_kernel: prctl PR_SET_NO_NEW_PRIVS: %s\n", strerror(errno));
    return 2;
  }
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) != 0) {
    fprintf(stderr, "old_kernel: prctl PR_SET_SECCOMP: %s\n", strerror(errno));
    return 2;
  }
  execvp(argv[1], argv + 1);
  fprintf(stderr, "old_kernel: %s: %s\n", argv[1], strerror(errno));
  return 127;
#endif
}
