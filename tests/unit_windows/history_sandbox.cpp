// The history sandbox of the Windows build: the program's registry key, gone before and after.
#include "tests/unit/history_sandbox.h"

#include <gtest/gtest.h>

#include <windows.h>

static void DeleteProgramKey()
{
    LONG status = RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\trovik");
    EXPECT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) << "RegDeleteKeyA: " << status;
}

void OpenHistorySandbox()
{
    DeleteProgramKey();
}

void CloseHistorySandbox()
{
    DeleteProgramKey();
}
