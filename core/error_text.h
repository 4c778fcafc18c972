#pragma once
// The one status and fatal-message text of the program. Many threads write it, the frame
// loop reads it every frame; the writers and the reader's copy are serialised by a lock so
// that a frame never shows a half-written text.

enum { ErrorTextSize = 1024 };

// Formats into the text, cut to 1023 characters.
void SetErrorText(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ClearErrorText();
// Copies the current text into out (ErrorTextSize bytes).
void CopyErrorText(char* out);
// Shows the current text in the fatal box and returns when it is dismissed.
void ShowErrorTextBox();
// Shows the current text in the fatal box (caption "trovik") and ends with the status. Only
// the first thread to fail shows its box; any other that fails meanwhile waits for the end.
[[noreturn]] void ShowFatalAndExit(int status);
// SetErrorText, then ShowFatalAndExit.
[[noreturn]] void FatalError(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
// What the fatal path runs once its box is dismissed, just before the process ends, on the thread
// that failed: the recorders write out what they hold. nullptr = nothing.
void WhenFatal(void (*finish)());
