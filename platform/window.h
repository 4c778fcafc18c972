#pragma once
// The kit's one window with its GL context (GfxSetup, GfxGetSize and GfxPumpEvents of
// gfx/gfx.h are implemented beside this). Main thread only.

// Presents the back buffer of the kit's window; nonzero on success.
int GfxPresentFrame();

// The first window's client height: as asked, but no taller than room (the work area's, in
// pixels) nor than the 16-bit sizes hold.
inline int GfxFitHeight(int height, int room)
{
    if (room > 0 && height > room)
        height = room;
    return height < 32767 ? height : 32767;
}
