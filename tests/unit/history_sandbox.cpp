// The history sandbox of the Linux build: the file's configuration home.
#include "tests/unit/history_sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

// Opening saves both variables and points them into a fresh directory; closing restores them and
// deletes it. There is one saved set, so the calls must pair and not nest.
static fs::path Root;
static std::string SavedHome, SavedXdg;
// Tells an unset variable from an empty one, as both are saved as "".
static bool HadHome, HadXdg;

void OpenHistorySandbox()
{
    const char* home = getenv("HOME");
    const char* xdg = getenv("XDG_CONFIG_HOME");
    HadHome = home != nullptr;
    HadXdg = xdg != nullptr;
    SavedHome = home ? home : "";
    SavedXdg = xdg ? xdg : "";
    char pattern[] = "/tmp/trovik-history.XXXXXX";
    // A failure returns from here with the environment unchanged and Root still empty, so closing
    // skips the removal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Root = pattern;
    setenv("HOME", (Root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
}

void CloseHistorySandbox()
{
    if (HadHome)
        setenv("HOME", SavedHome.c_str(), 1);
    else
        unsetenv("HOME");
    if (HadXdg)
        setenv("XDG_CONFIG_HOME", SavedXdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (!Root.empty())
        fs::remove_all(Root);
    Root.clear();
}

const fs::path& HistorySandboxRoot()
{
    return Root;
}
