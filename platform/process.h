#pragma once
// Hides the console window the program was started with, if it has one.
void HideConsoleWindow();
// Remembers the command line as received, for RestartProcess.
void RememberCommandLine(int argc, char** argv);
// Starts a new instance of this program with the remembered command line and working
// directory; does not wait for it. Returns 0 once the new program runs, else the system's
// error number, with its text in reason (reasonSize bytes).
int RestartProcess(char* reason, int reasonSize);
// Ends the process with the status. Safe to call from any thread while others still run.
[[noreturn]] void EndProcess(int status);
// From now on a request to end (SIGINT, SIGTERM or SIGHUP on Linux; Ctrl+C, Ctrl+Break or the
// console's close on Windows) runs finish on a thread of its own, and then ends the program as
// the request would have without it. A second request meanwhile ends it at once. Call it before
// the threads that must not be interrupted start: on Linux the signals are blocked in the caller
// and the threads it starts from then on.
void WhenAskedToEnd(void (*finish)());
