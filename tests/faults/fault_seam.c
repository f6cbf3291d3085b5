/* Failures injected into a run of quilmo, preloaded (LD_PRELOAD) by the
 * tests of tests/faults: the Nth matching call of a file function fails
 * with a chosen errno, or waits at a gate the test opens.
 *
 *   QUILMO_FAULT="RULE[,RULE...]"   RULE = CALL[@PATTERN]:N[+]:ACTION
 *
 * CALL     write   write, pwrite, writev, pwritev
 *          fsync   fsync of a file (not a directory)
 *          fdatasync, syncfs
 *          flush   any of fsync, fdatasync, syncfs of a file
 *          dirsync fsync or fdatasync of a directory
 *          rename  rename, renameat, renameat2, linkat (either path may match)
 *          open    open, openat (the path opened)
 * PATTERN  fnmatch(3) over the absolute path ("*" crosses "/"): the path
 *          named, or for a call on a descriptor the file it is open on. A
 *          rule counts only the calls whose path matches, so that "the
 *          first flush of quilmo.ini" holds however many calls come before.
 * N        the Nth matching call fails; "N+" that one and every later one.
 * ACTION   EIO, ENOSPC, EDQUOT, EACCES, EROFS, EPERM: the call does nothing
 *          and fails with that errno. STALL: the call waits while the file
 *          QUILMO_FAULT_GATE exists (at most two minutes), then is made.
 *
 * QUILMO_FAULT_LOG, when set, names a file that gets a line "CALL PATH
 * ACTION" each time a rule fires, written before a STALL waits: a test
 * knows its fault was reached (and a stalled run where it stands). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

enum Call { kWrite, kFsync, kFdatasync, kSyncfs, kFlush, kDirsync, kRename, kOpen };
static const char* const kCallNames[] = {"write",   "fsync",  "fdatasync", "syncfs",
                                         "flush",   "dirsync", "rename",   "open"};

struct Rule {
  enum Call call;
  char pattern[PATH_MAX];  /* empty: every path */
  long nth;
  int onwards;
  int error;  /* 0: STALL */
  long seen;  /* matching calls so far, counted atomically */
};

enum { kMaxRules = 16 };
static struct Rule rules[kMaxRules];
static int ruleCount;

static const struct {
  const char* name;
  int value;
} kErrors[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT},
               {"EACCES", EACCES}, {"EROFS", EROFS},   {"EPERM", EPERM}};

/* The next definition of the function (the C library's), found once. */
#define REAL(name)                        \
  static __typeof__(&name) real_##name; \
  if (!real_##name) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

static void Say(const char* text) {
  REAL(write);
  (void)real_write(2, text, strlen(text));
}

static void Parse(char* rule) {
  if (ruleCount == kMaxRules) {
    Say("fault_seam: too many rules\n");
    abort();
  }
  struct Rule* r = &rules[ruleCount];
  char* action = strrchr(rule, ':');
  if (action == NULL || action == rule) goto bad;
  *action++ = '\0';
  char* nth = strrchr(rule, ':');
  if (nth == NULL) goto bad;
  *nth++ = '\0';
  char* at = strchr(rule, '@');
  if (at != NULL) {
    *at++ = '\0';
    if (strlen(at) >= sizeof r->pattern) goto bad;
    strcpy(r->pattern, at);
  }
  size_t c = 0;
  while (c < sizeof kCallNames / sizeof *kCallNames && strcmp(kCallNames[c], rule) != 0) ++c;
  if (c == sizeof kCallNames / sizeof *kCallNames) goto bad;
  r->call = (enum Call)c;
  char* end;
  r->nth = strtol(nth, &end, 10);
  r->onwards = *end == '+';
  if (r->nth < 1 || (*end != '\0' && strcmp(end, "+") != 0)) goto bad;
  if (strcmp(action, "STALL") == 0) {
    r->error = 0;
  } else {
    size_t e = 0;
    while (e < sizeof kErrors / sizeof *kErrors && strcmp(kErrors[e].name, action) != 0) ++e;
    if (e == sizeof kErrors / sizeof *kErrors) goto bad;
    r->error = kErrors[e].value;
  }
  ++ruleCount;
  return;
bad:
  /* A rule that cannot be read would make a test pass for want of a fault. */
  Say("fault_seam: cannot read the rules of QUILMO_FAULT\n");
  abort();
}

__attribute__((constructor)) static void ReadRules(void) {
  const char* text = getenv("QUILMO_FAULT");
  if (text == NULL || *text == '\0') return;
  static char copy[8192];
  if (strlen(text) >= sizeof copy) {
    Say("fault_seam: QUILMO_FAULT is too long\n");
    abort();
  }
  strcpy(copy, text);
  char* saved = NULL;
  for (char* rule = strtok_r(copy, ", ", &saved); rule != NULL; rule = strtok_r(NULL, ", ", &saved)) {
    Parse(rule);
  }
}

/* The absolute path of a name, relative ones taken from dirfd or the
 * current directory (not resolved further: the test names what it made). */
static void AbsolutePath(int dirfd, const char* path, char* out, size_t size) {
  if (path[0] == '/') {
    snprintf(out, size, "%s", path);
    return;
  }
  char base[PATH_MAX] = "";
  if (dirfd == AT_FDCWD) {
    if (getcwd(base, sizeof base) == NULL) base[0] = '\0';
  } else {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    ssize_t n = readlink(link, base, sizeof base - 1);
    base[n > 0 ? n : 0] = '\0';
  }
  /* "./x" is "x". */
  while (path[0] == '.' && path[1] == '/') path += 2;
  snprintf(out, size, "%s/%s", base, path);
}

static void PathOfDescriptor(int fd, char* out, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, out, size - 1);
  out[n > 0 ? n : 0] = '\0';
}

static int IsDirectory(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

static int IsFileFlush(enum Call call) {
  return call == kFsync || call == kFdatasync || call == kSyncfs;
}

static int Counts(const struct Rule* r, enum Call call) {
  return r->call == call || (r->call == kFlush && IsFileFlush(call));
}

static int Matches(const struct Rule* r, enum Call call, const char* a, const char* b) {
  if (!Counts(r, call)) return 0;
  if (r->pattern[0] == '\0') return 1;
  return fnmatch(r->pattern, a, 0) == 0 || (b != NULL && fnmatch(r->pattern, b, 0) == 0);
}

static void Log(const struct Rule* r, enum Call call, const char* path) {
  const char* name = getenv("QUILMO_FAULT_LOG");
  if (name == NULL || *name == '\0') return;
  REAL(open);
  REAL(write);
  int fd = real_open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  char line[PATH_MAX + 64];
  const char* action = "STALL";
  for (size_t e = 0; e < sizeof kErrors / sizeof *kErrors; ++e) {
    if (kErrors[e].value == r->error) action = kErrors[e].name;
  }
  int n = snprintf(line, sizeof line, "%s %s %s\n", kCallNames[call], path, action);
  if (n > 0) (void)real_write(fd, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
  close(fd);
}

static void Stall(void) {
  const char* gate = getenv("QUILMO_FAULT_GATE");
  struct timespec pause = {0, 10 * 1000 * 1000};
  for (int i = 0; i < 12000 && gate != NULL && access(gate, F_OK) == 0; ++i) {
    nanosleep(&pause, NULL);
  }
}

/* What the call is to do: 0 go on, else the errno to fail with. The paths
 * are worked out only when some rule may count this call. */
static int Fault(enum Call call, int fd, int dirfd, const char* path, int dirfd2,
                 const char* path2) {
  if (ruleCount == 0) return 0;
  int saved = errno;
  int wanted = 0;
  for (int i = 0; i < ruleCount; ++i) {
    if (Counts(&rules[i], call)) wanted = 1;
  }
  if (!wanted) return 0;
  char a[PATH_MAX], b[PATH_MAX];
  if (path != NULL) {
    AbsolutePath(dirfd, path, a, sizeof a);
  } else {
    PathOfDescriptor(fd, a, sizeof a);
  }
  if (path2 != NULL) AbsolutePath(dirfd2, path2, b, sizeof b);
  int error = 0;
  for (int i = 0; i < ruleCount && error == 0; ++i) {
    struct Rule* r = &rules[i];
    if (!Matches(r, call, a, path2 != NULL ? b : NULL)) continue;
    long seen = __atomic_add_fetch(&r->seen, 1, __ATOMIC_SEQ_CST);
    if (seen != r->nth && !(r->onwards && seen > r->nth)) continue;
    Log(r, call, a);
    if (r->error == 0) {
      Stall();
    } else {
      error = r->error;
    }
  }
  errno = saved;
  return error;
}

/* A flush of a file or, counted apart, of a directory. */
static int FlushFault(enum Call call, int fd) {
  if (ruleCount == 0) return 0;
  int saved = errno;
  int directory = call != kSyncfs && IsDirectory(fd);
  errno = saved;
  return Fault(directory ? kDirsync : call, fd, AT_FDCWD, NULL, AT_FDCWD, NULL);
}

#define FAIL_WITH(error, result) \
  do {                           \
    errno = (error);             \
    return (result);             \
  } while (0)

ssize_t write(int fd, const void* data, size_t size) {
  REAL(write);
  int e = Fault(kWrite, fd, AT_FDCWD, NULL, AT_FDCWD, NULL);
  if (e) FAIL_WITH(e, -1);
  return real_write(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
  REAL(pwrite);
  int e = Fault(kWrite, fd, AT_FDCWD, NULL, AT_FDCWD, NULL);
  if (e) FAIL_WITH(e, -1);
  return real_pwrite(fd, data, size, at);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t at) {
  REAL(pwrite64);
  int e = Fault(kWrite, fd, AT_FDCWD, NULL, AT_FDCWD, NULL);
  if (e) FAIL_WITH(e, -1);
  return real_pwrite64(fd, data, size, at);
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
  REAL(writev);
  int e = Fault(kWrite, fd, AT_FDCWD, NULL, AT_FDCWD, NULL);
  if (e) FAIL_WITH(e, -1);
  return real_writev(fd, iov, count);
}

ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t at) {
  REAL(pwritev);
  int e = Fault(kWrite, fd, AT_FDCWD, NULL, AT_FDCWD, NULL);
  if (e) FAIL_WITH(e, -1);
  return real_pwritev(fd, iov, count, at);
}

int fsync(int fd) {
  REAL(fsync);
  int e = FlushFault(kFsync, fd);
  if (e) FAIL_WITH(e, -1);
  return real_fsync(fd);
}

int fdatasync(int fd) {
  REAL(fdatasync);
  int e = FlushFault(kFdatasync, fd);
  if (e) FAIL_WITH(e, -1);
  return real_fdatasync(fd);
}

int syncfs(int fd) {
  REAL(syncfs);
  int e = FlushFault(kSyncfs, fd);
  if (e) FAIL_WITH(e, -1);
  return real_syncfs(fd);
}

int rename(const char* from, const char* to) {
  REAL(rename);
  int e = Fault(kRename, -1, AT_FDCWD, from, AT_FDCWD, to);
  if (e) FAIL_WITH(e, -1);
  return real_rename(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  REAL(renameat);
  int e = Fault(kRename, -1, fromDir, from, toDir, to);
  if (e) FAIL_WITH(e, -1);
  return real_renameat(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  REAL(renameat2);
  int e = Fault(kRename, -1, fromDir, from, toDir, to);
  if (e) FAIL_WITH(e, -1);
  return real_renameat2(fromDir, from, toDir, to, flags);
}

/* A file made with O_TMPFILE gets its name by linkat: a rename too. */
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  REAL(linkat);
  int e = Fault(kRename, -1, fromDir, from, toDir, to);
  if (e) FAIL_WITH(e, -1);
  return real_linkat(fromDir, from, toDir, to, flags);
}

/* The mode argument is there only with O_CREAT or O_TMPFILE. */
#define MODE_ARGUMENT(flags, mode)                          \
  mode_t mode = 0;                                          \
  if ((flags) & (O_CREAT | O_TMPFILE)) {                    \
    va_list rest;                                           \
    va_start(rest, flags);                                  \
    mode = (mode_t)va_arg(rest, unsigned);                  \
    va_end(rest);                                           \
  }

int open(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode);
  REAL(open);
  int e = Fault(kOpen, -1, AT_FDCWD, path, AT_FDCWD, NULL);
  if (e) FAIL_WITH(e, -1);
  return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode);
  REAL(open64);
  int e = Fault(kOpen, -1, AT_FDCWD, path, AT_FDCWD, NULL);
  if (e) FAIL_WITH(e, -1);
  return real_open64(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode);
  REAL(openat);
  int e = Fault(kOpen, -1, dirfd, path, AT_FDCWD, NULL);
  if (e) FAIL_WITH(e, -1);
  return real_openat(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode);
  REAL(openat64);
  int e = Fault(kOpen, -1, dirfd, path, AT_FDCWD, NULL);
  if (e) FAIL_WITH(e, -1);
  return real_openat64(dirfd, path, flags, mode);
}
