// A test-only fault injector, loaded with LD_PRELOAD into the tool (or any
// program that opens mesh files): opening a path whose name holds
// "crash-me" ends the process with SIGSEGV, one whose name holds "hang-me"
// never returns, "slow-me" takes 5 ms. The product has no such switch; this
// stands in for a reader that crashes or loops on some file.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void Inject(const char* path) {
  if (path == NULL) return;
  if (strstr(path, "crash-me") != NULL) {
    // As a wild pointer would: the default action, whatever handler is set.
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
  }
  if (strstr(path, "hang-me") != NULL) {
    for (;;) pause();
  }
  if (strstr(path, "slow-me") != NULL) {
    // A check that takes a while: time for a test to stop the run midway.
    const struct timespec pause = {0, 5000000};
    nanosleep(&pause, NULL);
  }
}

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);

static mode_t ModeOf(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

#define QSTLGEO_OPEN(name)                                        \
  int name(const char* path, int flags, ...) {                    \
    va_list args;                                                 \
    va_start(args, flags);                                        \
    const mode_t mode = ModeOf(flags, args);                      \
    va_end(args);                                                 \
    Inject(path);                                                 \
    static OpenFn next;                                           \
    if (next == NULL) next = (OpenFn)dlsym(RTLD_NEXT, #name);     \
    return next(path, flags, mode);                               \
  }
#define QSTLGEO_OPENAT(name)                                      \
  int name(int dir, const char* path, int flags, ...) {           \
    va_list args;                                                 \
    va_start(args, flags);                                        \
    const mode_t mode = ModeOf(flags, args);                      \
    va_end(args);                                                 \
    Inject(path);                                                 \
    static OpenAtFn next;                                         \
    if (next == NULL) next = (OpenAtFn)dlsym(RTLD_NEXT, #name);   \
    return next(dir, path, flags, mode);                          \
  }

QSTLGEO_OPEN(open)
QSTLGEO_OPEN(open64)
QSTLGEO_OPENAT(openat)
QSTLGEO_OPENAT(openat64)

// The fortified forms that _FORTIFY_SOURCE builds call.
int __open_2(const char* path, int flags) {
  Inject(path);
  static int (*next)(const char*, int);
  if (next == NULL) next = (int (*)(const char*, int))dlsym(RTLD_NEXT, "__open_2");
  return next(path, flags);
}
int __open64_2(const char* path, int flags) {
  Inject(path);
  static int (*next)(const char*, int);
  if (next == NULL) next = (int (*)(const char*, int))dlsym(RTLD_NEXT, "__open64_2");
  return next(path, flags);
}
