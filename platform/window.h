#pragma once
// The kit's one window with its GL context (GfxSetup, GfxGetSize and GfxPumpEvents of
// gfx/gfx.h are implemented beside this). Main thread only.

// Presents the back buffer of the kit's window; nonzero on success.
int GfxPresentFrame();
