/*
 * Defines the program's version text, one of two spellings picked by WIN_USE_NO_ADMIN_PING.
 */
#include "core/command_line.h"

#ifdef WIN_USE_NO_ADMIN_PING
const char VersionText[] = "testbuild-60-gd961";
#else
const char VersionText[] = "testbuild-60-gd961-dirty";
#endif
