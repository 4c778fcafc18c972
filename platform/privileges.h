#pragma once
// The rights of the process beyond an ordinary user's: on Linux its capabilities (a file
// capability, or root's), on Windows the privileges of its token.

// Gives up every right the process holds, once what needs one (the raw sockets) is open.
// keepPriority 1 keeps the one right the run still uses where the process holds it: raising a
// thread to time-critical priority (Linux: CAP_SYS_NICE, which only root has here). The user
// stays who it is, so that the restart key's new program gets its rights from the file again.
// Linux: call it while the process has one thread; capabilities belong to each thread, and the
// threads started afterwards inherit the reduced sets. Returns 0, or -1 when the system refused
// or (Linux) another thread already runs, which would keep its rights.
int DropPrivileges(int keepPriority);
