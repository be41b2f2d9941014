// The DCI manager of the stand-in platform: what a program calls to reach the screen directly.
// DCICreatePrimary sends DCICREATEPRIMARYSURFACE through ExtEscape (escape DCICOMMAND) to the
// primary display's driver and hands the caller a copy of the surface record the driver returned;
// DCIBeginAccess and DCIEndAccess call the record's callbacks, under the display's device lock,
// only for a surface that DCICreatePrimary returned to the same process, and refresh the copy
// (dwOffSurface is the screen's address in the process while access is begun). DCIDestroy calls
// the driver's DestroySurface and frees the copy.
#pragma once

#include "platform/dci/dciddi.h"

// The screen's device context; DCICloseProvider releases it.
HDC DCIOpenProvider();
void DCICloseProvider(HDC hdc);
// DCI_OK with *lplpSurface the caller's copy of the record, else the driver's negative answer,
// DCI_FAIL_UNSUPPORTED when the display does not offer DCI, DCI_FAIL_GENERIC for bad arguments.
int DCICreatePrimary(HDC hdc, DCISURFACEINFO** lplpSurface);
// The driver's answer (1 when the screen was mapped, 0 when it already was, -1 when the share was
// refused), DCI_FAIL_INVALIDSURFACE for a surface this process did not create.
DCIRVAL DCIBeginAccess(DCISURFACEINFO* surface, int x, int y, int dx, int dy);
DCIRVAL DCIEndAccess(DCISURFACEINFO* surface);
void DCIDestroy(DCISURFACEINFO* surface);
