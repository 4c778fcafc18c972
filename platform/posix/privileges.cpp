#include "platform/privileges.h"

#include <dirent.h>
#include <sys/capability.h>

static int ThreadCount()
{
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    int count = 0;
    while (dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

int DropPrivileges(int keepPriority)
{
    if (ThreadCount() > 1) // where /proc cannot be read, nothing can be told
        return -1;
    cap_flag_value_t nice = CAP_CLEAR;
    cap_t current = cap_get_proc();
    if (current == nullptr)
        return -1;
    cap_get_flag(current, CAP_SYS_NICE, CAP_PERMITTED, &nice);
    cap_free(current);

    // Effective, permitted and inheritable all empty (the ambient set goes with them), CAP_SYS_NICE
    // aside. The bounding set stays: root's restart regains its rights through it, and dropping it
    // needs CAP_SETPCAP, which a file capability does not give. No no_new_privs either: the restart
    // key's exec would then not get the file's capability back, and the new program could not
    // open its raw sockets.
    cap_t wanted = cap_init();
    if (wanted == nullptr)
        return -1;
    if (keepPriority && nice == CAP_SET) {
        cap_value_t kept[] = {CAP_SYS_NICE};
        cap_set_flag(wanted, CAP_PERMITTED, 1, kept, CAP_SET);
        cap_set_flag(wanted, CAP_EFFECTIVE, 1, kept, CAP_SET);
    }
    int r = cap_set_proc(wanted);
    cap_free(wanted);
    return r == 0 ? 0 : -1;
}
