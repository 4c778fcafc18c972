#include "platform/privileges.h"

#include <cstdio>
#include <windows.h>

// Raw sockets need the Administrators group, which stays; of the token's privileges the run
// needs none but SeChangeNotifyPrivilege (path traversal, which every process holds), and
// time-critical thread priority needs no privilege.
int DropPrivileges(int keepPriority)
{
    (void)keepPriority;
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return -1;
    DWORD size = 0;
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    TOKEN_PRIVILEGES* privileges = size != 0 ? (TOKEN_PRIVILEGES*)new char[size] : nullptr;
    if (privileges == nullptr || !GetTokenInformation(token, TokenPrivileges, privileges, size, &size)) {
        delete[] (char*)privileges;
        CloseHandle(token);
        return -1;
    }
    LUID changeNotify;
    LookupPrivilegeValueA(nullptr, "SeChangeNotifyPrivilege", &changeNotify);
    DWORD kept = 0;
    for (DWORD i = 0; i < privileges->PrivilegeCount; i++) {
        LUID luid = privileges->Privileges[i].Luid;
        bool keep = luid.LowPart == changeNotify.LowPart && luid.HighPart == changeNotify.HighPart;
        privileges->Privileges[i - kept] = privileges->Privileges[i];
        privileges->Privileges[i - kept].Attributes = SE_PRIVILEGE_REMOVED;
        if (keep)
            kept++;
    }
    DWORD removed = privileges->PrivilegeCount - kept;
    privileges->PrivilegeCount = removed;
    bool all = removed == 0 ||
        (AdjustTokenPrivileges(token, FALSE, privileges, 0, nullptr, nullptr) && GetLastError() != ERROR_NOT_ALL_ASSIGNED);
    delete[] (char*)privileges;

    // What the token holds now, for whoever reads standard output.
    DWORD left = 0;
    size = 0;
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    TOKEN_PRIVILEGES* after = size != 0 ? (TOKEN_PRIVILEGES*)new char[size] : nullptr;
    if (after != nullptr && GetTokenInformation(token, TokenPrivileges, after, size, &size))
        left = after->PrivilegeCount;
    delete[] (char*)after;
    CloseHandle(token);
    printf("Privileges removed: %lu, left: %lu\n", (unsigned long)removed, (unsigned long)left);
    fflush(stdout);
    return all ? 0 : -1;
}
