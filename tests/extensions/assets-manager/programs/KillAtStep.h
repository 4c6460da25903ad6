// Stopping a process dead at a chosen step of what it writes (KillAtStep.c).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// From now on counts the calls that change a name under the folder PM_KILL_UNDER (a rename, the
// removal of a file or folder) and, at the PM_KILL_AT_STEP-th, kills the process with SIGKILL
// instead of making the call. Without PM_KILL_AT_STEP nothing is killed.
void armKillAtStep(void);

#ifdef __cplusplus
}
#endif
