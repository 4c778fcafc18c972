#pragma once
// Shows text in a modal box with the given caption (nullptr: the system's default caption)
// and one OK button; returns when it is dismissed. Without a display it returns at once.
void ShowMessageBox(const char* text, const char* caption);
