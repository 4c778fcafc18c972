#pragma once
// Pictures of the window: the s key asks, the frame loop saves the next frame as a PNG once it
// is drawn and before it is shown.

// Where pictures go; nullptr = the current directory.
void SetPictureDirectory(const char* directory);
// Key s: one picture more. Each press gets its own, of the next frame not yet taken.
void RequestPicture();
// Main thread, after the frame is drawn: saves it if a picture is asked for, and tells where in
// the status text.
void SaveRequestedPicture(int width, int height);
// The file name for a picture taken at the local time given (year .. second), with a number
// after it from the second picture within one second on: trovik-YYYYMMDD-HHMMSS[-N].png.
int FormatPictureName(const int fields[6], int number, char* out, int size);
