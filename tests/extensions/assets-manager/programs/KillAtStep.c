// Kills its own process at a chosen step (KillAtStep.h). Linked into a program, these definitions
// of rename, renameat, unlink, unlinkat, remove and rmdir take the place of the C library's for
// all the program's own code, which is linked in statically; each passes the call on unless it
// is the step to die at. Written in C: C++ declares the C library's functions with exception
// specifications that a definition would have to repeat.
#define _GNU_SOURCE
#include "KillAtStep.h"

#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

static int s_armed;
static int s_steps;
static int s_killAt;
static const char* s_under;

void armKillAtStep(void)
{
    const char* at = getenv("PM_KILL_AT_STEP");
    s_killAt = at != NULL ? atoi(at) : 0;
    s_under = getenv("PM_KILL_UNDER");
    __atomic_store_n(&s_armed, 1, __ATOMIC_SEQ_CST);
}

static int under(const char* path)
{
    return path != NULL && s_under != NULL && *s_under != '\0' && strncmp(path, s_under, strlen(s_under)) == 0;
}

static void step(const char* path, const char* other)
{
    if (!__atomic_load_n(&s_armed, __ATOMIC_SEQ_CST) || (!under(path) && !under(other))) return;
    if (__atomic_add_fetch(&s_steps, 1, __ATOMIC_SEQ_CST) == s_killAt) raise(SIGKILL);
}

// The C library's own function of that name.
static void* next(const char* name)
{
    void* found = dlsym(RTLD_NEXT, name);
    if (found == NULL) abort();
    return found;
}

int rename(const char* from, const char* to)
{
    step(from, to);
    return ((int (*)(const char*, const char*))next("rename"))(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    step(from, to);
    return ((int (*)(int, const char*, int, const char*))next("renameat"))(fromFolder, from, toFolder, to);
}

int unlink(const char* path)
{
    step(path, NULL);
    return ((int (*)(const char*))next("unlink"))(path);
}

int unlinkat(int folder, const char* path, int flags)
{
    step(path, NULL);
    return ((int (*)(int, const char*, int))next("unlinkat"))(folder, path, flags);
}

int remove(const char* path)
{
    step(path, NULL);
    return ((int (*)(const char*))next("remove"))(path);
}

int rmdir(const char* path)
{
    step(path, NULL);
    return ((int (*)(const char*))next("rmdir"))(path);
}
