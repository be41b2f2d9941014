// The window manager's display-driver interface of the stand-in platform: the records GDI and a
// display driver exchange, the Drv function indices, and the engine services (Eng*, CLIPOBJ_*,
// BRUSHOBJ_*, XLATEOBJ_*, PALOBJ_*) that the display driver calls. Declared from the interface's
// documented names; only what the system uses.
#pragma once

#include <cstdarg>

#include "platform/base/ntdef.h"

// ---- handles ---------------------------------------------------------------------------------
struct HSURF__;
struct HDEV__;
struct DHSURF__;
struct DHPDEV__;
struct HPALETTE__;
struct HSEMAPHORE__;
struct HDRVOBJ__;
using HSURF = HSURF__*;
using HBITMAP = HSURF__*;
using HDEV = HDEV__*;
using DHSURF = DHSURF__*;
using DHPDEV = DHPDEV__*;
using HPALETTE = HPALETTE__*;
using HSEMAPHORE = HSEMAPHORE__*;
using HDRVOBJ = HDRVOBJ__*;
using PFN = void (*)();

// ---- driver entry ----------------------------------------------------------------------------
struct DRVFN {
    ULONG iFunc;
    PFN pfn;
};
static_assert(sizeof(DRVFN) == 8);

struct DRVENABLEDATA {
    ULONG iDriverVersion;
    ULONG c;
    DRVFN* pdrvfn;
};
static_assert(sizeof(DRVENABLEDATA) == 12);

inline constexpr ULONG DDI_DRIVER_VERSION_NT4 = 0x20000;

// Indices of the Drv functions in the DRVFN table.
inline constexpr ULONG INDEX_DrvEnablePDEV = 0;
inline constexpr ULONG INDEX_DrvCompletePDEV = 1;
inline constexpr ULONG INDEX_DrvDisablePDEV = 2;
inline constexpr ULONG INDEX_DrvEnableSurface = 3;
inline constexpr ULONG INDEX_DrvDisableSurface = 4;
inline constexpr ULONG INDEX_DrvAssertMode = 5;
inline constexpr ULONG INDEX_DrvResetPDEV = 7;
inline constexpr ULONG INDEX_DrvCreateDeviceBitmap = 10;
inline constexpr ULONG INDEX_DrvDeleteDeviceBitmap = 11;
inline constexpr ULONG INDEX_DrvRealizeBrush = 12;
inline constexpr ULONG INDEX_DrvDitherColor = 13;
inline constexpr ULONG INDEX_DrvStrokePath = 14;
inline constexpr ULONG INDEX_DrvFillPath = 15;
inline constexpr ULONG INDEX_DrvPaint = 17;
inline constexpr ULONG INDEX_DrvBitBlt = 18;
inline constexpr ULONG INDEX_DrvCopyBits = 19;
inline constexpr ULONG INDEX_DrvStretchBlt = 20;
inline constexpr ULONG INDEX_DrvSetPalette = 22;
inline constexpr ULONG INDEX_DrvTextOut = 23;
inline constexpr ULONG INDEX_DrvEscape = 24;
inline constexpr ULONG INDEX_DrvSetPointerShape = 29;
inline constexpr ULONG INDEX_DrvMovePointer = 30;
inline constexpr ULONG INDEX_DrvLineTo = 31;
inline constexpr ULONG INDEX_DrvSynchronize = 38;
inline constexpr ULONG INDEX_DrvGetModes = 41;
inline constexpr ULONG INDEX_DrvSetPixelFormat = 54;
inline constexpr ULONG INDEX_DrvDescribePixelFormat = 55;
inline constexpr ULONG INDEX_DrvSwapBuffers = 56;
inline constexpr ULONG INDEX_DrvGetDirectDrawInfo = 59;
inline constexpr ULONG INDEX_DrvEnableDirectDraw = 60;
inline constexpr ULONG INDEX_DrvDisableDirectDraw = 61;
inline constexpr ULONG INDEX_LAST = 89;

// ---- DEVMODEW --------------------------------------------------------------------------------
inline constexpr ULONG CCHDEVICENAME = 32;
inline constexpr ULONG CCHFORMNAME = 32;

struct DEVMODEW {
    WCHAR dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    SHORT dmOrientation;
    SHORT dmPaperSize;
    SHORT dmPaperLength;
    SHORT dmPaperWidth;
    SHORT dmScale;
    SHORT dmCopies;
    SHORT dmDefaultSource;
    SHORT dmPrintQuality;
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    WCHAR dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
static_assert(sizeof(DEVMODEW) == 220);
static_assert(offsetof(DEVMODEW, dmFields) == 72);
static_assert(offsetof(DEVMODEW, dmLogPixels) == 166);
static_assert(offsetof(DEVMODEW, dmBitsPerPel) == 168);
static_assert(offsetof(DEVMODEW, dmDisplayFrequency) == 184);

inline constexpr DWORD DM_BITSPERPEL = 0x00040000;
inline constexpr DWORD DM_PELSWIDTH = 0x00080000;
inline constexpr DWORD DM_PELSHEIGHT = 0x00100000;
inline constexpr DWORD DM_DISPLAYFLAGS = 0x00200000;
inline constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;
inline constexpr WORD DM_SPECVERSION = 0x0401;

// ---- GDIINFO / DEVINFO -------------------------------------------------------------------------
struct CIECHROMA {
    LONG x;
    LONG y;
    LONG Y;
};

struct COLORINFO {
    CIECHROMA Red;
    CIECHROMA Green;
    CIECHROMA Blue;
    CIECHROMA Cyan;
    CIECHROMA Magenta;
    CIECHROMA Yellow;
    CIECHROMA AlignmentWhite;
    LONG RedGamma;
    LONG GreenGamma;
    LONG BlueGamma;
    LONG MagentaInCyanDye;
    LONG YellowInCyanDye;
    LONG CyanInMagentaDye;
    LONG YellowInMagentaDye;
    LONG CyanInYellowDye;
    LONG MagentaInYellowDye;
};
static_assert(sizeof(COLORINFO) == 120);

struct GDIINFO {
    ULONG ulVersion;
    ULONG ulTechnology;
    ULONG ulHorzSize;
    ULONG ulVertSize;
    ULONG ulHorzRes;
    ULONG ulVertRes;
    ULONG cBitsPixel;
    ULONG cPlanes;
    ULONG ulNumColors;
    ULONG flRaster;
    ULONG ulLogPixelsX;
    ULONG ulLogPixelsY;
    ULONG flTextCaps;
    ULONG ulDACRed;
    ULONG ulDACGreen;
    ULONG ulDACBlue;
    ULONG ulAspectX;
    ULONG ulAspectY;
    ULONG ulAspectXY;
    LONG xStyleStep;
    LONG yStyleStep;
    LONG denStyleStep;
    POINTL ptlPhysOffset;
    SIZEL szlPhysSize;
    ULONG ulNumPalReg;
    COLORINFO ciDevice;
    ULONG ulDevicePelsDPI;
    ULONG ulPrimaryOrder;
    ULONG ulHTPatternSize;
    ULONG ulHTOutputFormat;
    ULONG flHTFlags;
    ULONG ulVRefresh;
    ULONG ulBltAlignment;
    ULONG ulPanningHorzRes;
    ULONG ulPanningVertRes;
};
static_assert(sizeof(GDIINFO) == 264);

inline constexpr ULONG GDI_DRIVER_VERSION = 0x4000;
inline constexpr ULONG DT_RASDISPLAY = 1;
inline constexpr ULONG TC_RA_ABLE = 0x00002000;
inline constexpr ULONG PRIMARY_ORDER_CBA = 4;
inline constexpr ULONG HT_PATSIZE_4x4_M = 3;
inline constexpr ULONG HT_FORMAT_8BPP = 4;
inline constexpr ULONG HT_FORMAT_16BPP = 5;
inline constexpr ULONG HT_FORMAT_24BPP = 6;
inline constexpr ULONG HT_FORMAT_32BPP = 7;
inline constexpr ULONG HT_FLAG_ADDITIVE_PRIMS = 0x00000004;

struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[32];
};
static_assert(sizeof(LOGFONTW) == 92);

inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_STROKE_PRECIS = 2;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE PROOF_QUALITY = 2;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;
inline constexpr BYTE FF_DONTCARE = 0x00;
inline constexpr BYTE FF_SWISS = 0x20;
inline constexpr BYTE FF_MODERN = 0x30;

struct DEVINFO {
    FLONG flGraphicsCaps;
    LOGFONTW lfDefaultFont;
    LOGFONTW lfAnsiVarFont;
    LOGFONTW lfAnsiFixFont;
    ULONG cFonts;
    ULONG iDitherFormat;
    USHORT cxDither;
    USHORT cyDither;
    HPALETTE hpalDefault;
};
static_assert(sizeof(DEVINFO) == 296);

inline constexpr FLONG GCAPS_COLOR_DITHER = 0x00000020;
inline constexpr FLONG GCAPS_OPAQUERECT = 0x00000100;
inline constexpr FLONG GCAPS_MONO_DITHER = 0x00000400;
inline constexpr FLONG GCAPS_ASYNCMOVE = 0x00001000;
inline constexpr FLONG GCAPS_DIRECTDRAW = 0x00004000;
inline constexpr FLONG GCAPS_PANNING = 0x00010000;
inline constexpr FLONG GCAPS_PALMANAGED = 0x00080000;

// ---- bitmaps and surfaces ----------------------------------------------------------------------
inline constexpr ULONG BMF_1BPP = 1;
inline constexpr ULONG BMF_4BPP = 2;
inline constexpr ULONG BMF_8BPP = 3;
inline constexpr ULONG BMF_16BPP = 4;
inline constexpr ULONG BMF_24BPP = 5;
inline constexpr ULONG BMF_32BPP = 6;

inline constexpr FLONG BMF_TOPDOWN = 0x0001;
inline constexpr FLONG BMF_NOZEROINIT = 0x0002;
inline constexpr FLONG BMF_DONTCACHE = 0x0004;

inline constexpr USHORT STYPE_BITMAP = 0;
inline constexpr USHORT STYPE_DEVICE = 1;
inline constexpr USHORT STYPE_DEVBITMAP = 3;

inline constexpr FLONG HOOK_BITBLT = 0x00000001;
inline constexpr FLONG HOOK_STRETCHBLT = 0x00000002;
inline constexpr FLONG HOOK_PLGBLT = 0x00000004;
inline constexpr FLONG HOOK_TEXTOUT = 0x00000008;
inline constexpr FLONG HOOK_PAINT = 0x00000010;
inline constexpr FLONG HOOK_STROKEPATH = 0x00000020;
inline constexpr FLONG HOOK_FILLPATH = 0x00000040;
inline constexpr FLONG HOOK_STROKEANDFILLPATH = 0x00000080;
inline constexpr FLONG HOOK_LINETO = 0x00000100;
inline constexpr FLONG HOOK_COPYBITS = 0x00000400;
inline constexpr FLONG HOOK_SYNCHRONIZE = 0x00001000;
inline constexpr FLONG HOOK_SYNCHRONIZEACCESS = 0x00004000;

struct SURFOBJ {
    DHSURF dhsurf;
    HSURF hsurf;
    DHPDEV dhpdev;
    HDEV hdev;
    SIZEL sizlBitmap;
    ULONG cjBits;
    PVOID pvBits;
    PVOID pvScan0;
    LONG lDelta;
    ULONG iUniq;
    ULONG iBitmapFormat;
    USHORT iType;
    USHORT fjBitmap;
};
static_assert(sizeof(SURFOBJ) == 52);

// ---- clipping ----------------------------------------------------------------------------------
inline constexpr BYTE DC_TRIVIAL = 0;
inline constexpr BYTE DC_RECT = 1;
inline constexpr BYTE DC_COMPLEX = 3;
inline constexpr BYTE FC_RECT = 1;
inline constexpr BYTE FC_RECT4 = 2;
inline constexpr BYTE FC_COMPLEX = 3;
inline constexpr BYTE TC_RECTANGLES = 0;
inline constexpr ULONG CT_RECTANGLES = 0;
inline constexpr ULONG CD_RIGHTDOWN = 0;
inline constexpr ULONG CD_LEFTDOWN = 1;
inline constexpr ULONG CD_RIGHTUP = 2;
inline constexpr ULONG CD_LEFTUP = 3;
inline constexpr ULONG CD_ANY = 4;

struct CLIPOBJ {
    ULONG iUniq;
    RECTL rclBounds;
    BYTE iDComplexity;
    BYTE iFComplexity;
    BYTE iMode;
    BYTE fjOptions;
};
static_assert(sizeof(CLIPOBJ) == 24);

struct ENUMRECTS {
    ULONG c;
    RECTL arcl[1];
};

ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pv);

// ---- brushes, translations, palettes -----------------------------------------------------------
struct BRUSHOBJ {
    ULONG iSolidColor;
    PVOID pvRbrush;
};
static_assert(sizeof(BRUSHOBJ) == 8);

// DrvRealizeBrush's iHatch: the hatch style HS_HORIZONTAL ... HS_DIAGCROSS (below HS_DDI_MAX) of a
// hatch brush, HS_DDI_MAX or more for a brush of another pattern, and with RB_DITHERCOLOR set a
// request to dither the RGB colour in the low 24 bits.
inline constexpr ULONG HS_HORIZONTAL = 0;
inline constexpr ULONG HS_VERTICAL = 1;
inline constexpr ULONG HS_FDIAGONAL = 2;
inline constexpr ULONG HS_BDIAGONAL = 3;
inline constexpr ULONG HS_CROSS = 4;
inline constexpr ULONG HS_DIAGCROSS = 5;
inline constexpr ULONG HS_DDI_MAX = 6;
inline constexpr ULONG RB_DITHERCOLOR = 0x80000000;

PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);

inline constexpr FLONG XO_TRIVIAL = 0x00000001;
inline constexpr FLONG XO_TABLE = 0x00000002;
inline constexpr FLONG XO_TO_MONO = 0x00000004;

struct XLATEOBJ {
    ULONG iUniq;
    FLONG flXlate;
    USHORT iSrcType;
    USHORT iDstType;
    ULONG cEntries;
    ULONG* pulXlate;
};
static_assert(sizeof(XLATEOBJ) == 20);

ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);

inline constexpr ULONG PAL_INDEXED = 0x00000001;
inline constexpr ULONG PAL_BITFIELDS = 0x00000002;
inline constexpr ULONG PAL_RGB = 0x00000004;
inline constexpr ULONG PAL_BGR = 0x00000008;

struct PALOBJ {
    ULONG ulReserved;
};
ULONG PALOBJ_cGetColors(PALOBJ* ppalo, ULONG iStart, ULONG cColors, ULONG* pulColors);

// ROP4 helpers: a ROP4 carries the foreground ROP3 in its low byte, the background one above it.
inline constexpr ULONG ROP4_FROM_ROP3(ULONG rop3) {
    return (rop3 & 0xFF) | ((rop3 & 0xFF) << 8);
}

// ---- pointer ---------------------------------------------------------------------------------
// DrvSetPointerShape's answers and flags.
inline constexpr ULONG SPS_ERROR = 0;
inline constexpr ULONG SPS_DECLINE = 1;
inline constexpr ULONG SPS_ACCEPT_NOEXCLUDE = 2;
inline constexpr FLONG SPS_CHANGE = 0x00000001;
inline constexpr FLONG SPS_ASYNCCHANGE = 0x00000002;
inline constexpr FLONG SPS_ANIMATESTART = 0x00000004;
inline constexpr FLONG SPS_ANIMATEUPDATE = 0x00000008;

// ---- escapes -----------------------------------------------------------------------------------
// Escape numbers the system defines. QUERYESCSUPPORT takes one 32-bit escape number and answers
// non-zero when the driver supports it.
inline constexpr ULONG QUERYESCSUPPORT = 8;
inline constexpr ULONG DCICOMMAND = 3075;
inline constexpr ULONG OPENGL_CMD = 4352;
inline constexpr ULONG OPENGL_GETINFO = 4353;

// ---- mixes ------------------------------------------------------------------------------------
// A mix holds the foreground R2 code (1-16) in its low byte and the background one in the next.
using MIX = ULONG;
inline constexpr ULONG R2_NOP = 11;
inline constexpr ULONG R2_COPYPEN = 13;

// ---- text ------------------------------------------------------------------------------------
using HGLYPH = ULONG;

// A glyph's monochrome image: `sizlBitmap` pixels, rows top down of (cx + 7) / 8 bytes each with
// no padding between rows, bit 7 of a byte the leftmost pixel. `ptlOrigin` places the image's
// top-left corner relative to the glyph's position on the baseline.
struct GLYPHBITS {
    POINTL ptlOrigin;
    SIZEL sizlBitmap;
    BYTE aj[1];
};
static_assert(offsetof(GLYPHBITS, aj) == 16);

struct PATHOBJ;
union GLYPHDEF {
    GLYPHBITS* pgb;
    PATHOBJ* ppo;
};

struct GLYPHPOS {
    HGLYPH hg;
    GLYPHDEF* pgdf;
    POINTL ptl; // the glyph's position on the baseline
};
static_assert(sizeof(GLYPHPOS) == 16);

// A string of glyphs. `pgp` is the whole glyph list when the engine has it at hand, else NULL and
// the glyphs come through STROBJ_bEnum. With a non-zero `ulCharInc` (a fixed-pitch string) only
// the first glyph's position is given: each later glyph is `ulCharInc` further right.
struct STROBJ {
    ULONG cGlyphs;
    FLONG flAccel;
    ULONG ulCharInc;
    RECTL rclBkGround; // the bounds of the string's glyphs
    GLYPHPOS* pgp;
    LPWSTR pwszOrg;
};
static_assert(sizeof(STROBJ) == 36);

inline constexpr FLONG SO_HORIZONTAL = 0x00000002;

// Starts the glyph enumeration again from the first glyph.
void STROBJ_vEnumStart(STROBJ* pstro);
// The next batch of glyphs: *pc of them at *ppgpos (valid until the next call). TRUE while more
// glyphs follow this batch.
BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos);

struct FONTOBJ {
    ULONG iUniq;
    ULONG iFace;
    ULONG cxMax;
    FLONG flFontType;
    ULONG_PTR iTTUniq;
    ULONG_PTR iFile;
    SIZEL sizLogResPpi;
    ULONG ulStyleSize;
    PVOID pvConsumer;
    PVOID pvProducer;
};
static_assert(sizeof(FONTOBJ) == 44);

// ---- paths and lines -------------------------------------------------------------------------
// Path coordinates are fixed point with 4 fraction bits (28.4).
using FIX = LONG;
inline constexpr LONG FIX_SHIFT = 4;
inline constexpr FIX FIX_ONE = 16;

struct POINTFIX {
    FIX x;
    FIX y;
};

struct PATHOBJ {
    FLONG fl; // PO_BEZIERS when a subpath has curves
    ULONG cCurves;
};
static_assert(sizeof(PATHOBJ) == 8);
inline constexpr FLONG PO_BEZIERS = 0x00000001;

// One run of a path's points as PATHOBJ_bEnum hands them out. A run starting a subpath has
// PD_BEGINSUBPATH (its first point is where the subpath starts); the last run of a subpath has
// PD_ENDSUBPATH, and PD_CLOSEFIGURE when the subpath is closed back to its start.
struct PATHDATA {
    FLONG flags;
    ULONG count;
    POINTFIX* pptfx;
};
static_assert(sizeof(PATHDATA) == 12);
inline constexpr FLONG PD_BEGINSUBPATH = 0x00000001;
inline constexpr FLONG PD_ENDSUBPATH = 0x00000002;
inline constexpr FLONG PD_RESETSTYLE = 0x00000004;
inline constexpr FLONG PD_CLOSEFIGURE = 0x00000008;
inline constexpr FLONG PD_BEZIERS = 0x00000010;

void PATHOBJ_vEnumStart(PATHOBJ* ppo);
// Fills *ppd with the next run of points; TRUE while more runs follow.
BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);

struct XFORMOBJ {
    ULONG ulReserved;
};

// Kernel-mode floating-point values travel as their IEEE bit patterns.
using FLOATL = ULONG;
union FLOAT_LONG {
    FLOATL e;
    LONG l;
};

struct LINEATTRS {
    FLONG fl;
    ULONG iJoin;
    ULONG iEndCap;
    FLOAT_LONG elWidth;
    FLOATL eMiterLimit;
    ULONG cstyle;
    FLOAT_LONG* pstyle;
    FLOAT_LONG elStyleState;
};
static_assert(sizeof(LINEATTRS) == 32);
inline constexpr FLONG LA_GEOMETRIC = 0x00000001;
inline constexpr FLONG LA_ALTERNATE = 0x00000002;
inline constexpr FLONG LA_STARTGAP = 0x00000004;
inline constexpr FLONG LA_STYLED = 0x00000008;

// EngFillPath's fill modes.
inline constexpr FLONG FP_ALTERNATEMODE = 0x00000001;
inline constexpr FLONG FP_WINDINGMODE = 0x00000002;

// ---- stretching --------------------------------------------------------------------------------
struct COLORADJUSTMENT {
    WORD caSize;
    WORD caFlags;
    WORD caIlluminantIndex;
    WORD caRedGamma;
    WORD caGreenGamma;
    WORD caBlueGamma;
    WORD caReferenceBlack;
    WORD caReferenceWhite;
    SHORT caContrast;
    SHORT caBrightness;
    SHORT caColorfulness;
    SHORT caRedGreenTint;
};
static_assert(sizeof(COLORADJUSTMENT) == 24);

inline constexpr ULONG BLACKONWHITE = 1;
inline constexpr ULONG WHITEONBLACK = 2;
inline constexpr ULONG COLORONCOLOR = 3;
inline constexpr ULONG HALFTONE = 4;

// ---- dithering ---------------------------------------------------------------------------------
// DrvDitherColor's modes and answers.
inline constexpr ULONG DM_DEFAULT = 0x00000001;
inline constexpr ULONG DM_MONOCHROME = 0x00000002;
inline constexpr ULONG DCR_SOLID = 0;
inline constexpr ULONG DCR_DRIVER = 1;
inline constexpr ULONG DCR_HALFTONE = 2;

// ---- window objects ----------------------------------------------------------------------------
// A window a driver tracks: its client area's visible region (coClient; enumerated through
// WNDOBJ_cEnumStart / WNDOBJ_bEnum), the driver's own record (pvConsumer), the client rectangle in
// screen coordinates and the surface it is drawn on. GDI calls the driver's change procedure
// with WOC_* flags, serialised with the device's other calls; WOC_DELETE is the last call, after
// which the object is gone.
struct WNDOBJ {
    CLIPOBJ coClient;
    PVOID pvConsumer;
    RECTL rclClient;
    SURFOBJ* psoOwner;
};
static_assert(sizeof(WNDOBJ) == 48);

using WNDOBJCHANGEPROC = void (*)(WNDOBJ* pwo, FLONG fl);

// EngCreateWnd's flags: which changes the driver is told of.
inline constexpr FLONG WO_RGN_CLIENT_DELTA = 0x0001;
inline constexpr FLONG WO_RGN_SURFACE_DELTA = 0x0002;
inline constexpr FLONG WO_RGN_SURFACE = 0x0004;
inline constexpr FLONG WO_RGN_UPDATE_ALL = 0x0008;
inline constexpr FLONG WO_RGN_WINDOW = 0x0010;
inline constexpr FLONG WO_RGN_CLIENT = 0x0200;

// The change procedure's flags.
inline constexpr FLONG WOC_RGN_CLIENT = 0x0001;
inline constexpr FLONG WOC_RGN_CLIENT_DELTA = 0x0002;
inline constexpr FLONG WOC_RGN_SURFACE = 0x0004;
inline constexpr FLONG WOC_RGN_SURFACE_DELTA = 0x0008;
inline constexpr FLONG WOC_CHANGED = 0x0010;
inline constexpr FLONG WOC_DELETE = 0x0020;

// What EngCreateWnd answers when the window already has a window object of this driver.
inline WNDOBJ* const WNDOBJ_ALREADY_EXISTS = reinterpret_cast<WNDOBJ*>(~ULONG_PTR{0});

// Only while GDI serves the driver's DrvSetPixelFormat (or an OpenGL escape) for that window:
// creates its window object on the surface's device. NULL on failure, WNDOBJ_ALREADY_EXISTS when
// the window has one of this driver already.
WNDOBJ* EngCreateWnd(SURFOBJ* pso, HWND hwnd, WNDOBJCHANGEPROC pfn, FLONG fl, int iPixelFormat);
void WNDOBJ_vSetConsumer(WNDOBJ* pwo, PVOID pvConsumer);
ULONG WNDOBJ_cEnumStart(WNDOBJ* pwo, ULONG iType, ULONG iDirection, ULONG cLimit);
BOOL WNDOBJ_bEnum(WNDOBJ* pwo, ULONG cj, ULONG* pul);

// ---- engine services ---------------------------------------------------------------------------
inline constexpr FLONG FL_ZERO_MEMORY = 0x00000001;

PVOID EngAllocMem(ULONG Flags, ULONG MemSize, ULONG Tag);
void EngFreeMem(PVOID Mem);

HSEMAPHORE EngCreateSemaphore();
void EngAcquireSemaphore(HSEMAPHORE hsem);
void EngReleaseSemaphore(HSEMAPHORE hsem);
void EngDeleteSemaphore(HSEMAPHORE hsem);

HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
HBITMAP EngCreateDeviceBitmap(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
SURFOBJ* EngLockSurface(HSURF hsurf);
void EngUnlockSurface(SURFOBJ* pso);
BOOL EngDeleteSurface(HSURF hsurf);

HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                          FLONG flBlue);
BOOL EngDeletePalette(HPALETTE hpal);

BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
               ULONG rop4);
BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                 POINTL* pptlSrc);

BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                MIX mix);
BOOL EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
               RECTL* prclBounds, MIX mix);
BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                   POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                 MIX mix, FLONG flOptions);
BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);

// Sends a control request to the miniport behind hDevice. Returns 0 on success, else an error code.
DWORD EngDeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, PVOID lpInBuffer,
                         DWORD nInBufferSize, PVOID lpOutBuffer, DWORD nOutBufferSize,
                         DWORD* lpBytesReturned);

HANDLE EngLoadImage(LPWSTR pwszDriver);
PVOID EngFindImageProcAddress(HANDLE hModule, LPSTR lpProcName);
void EngUnloadImage(HANDLE hModule);

// Client memory. DrvEscape's records are the engine's kernel copies, but an address inside a
// record points into the calling process. A probe checks that [Address, Address + Length) is
// memory of the calling process (writable for EngProbeForReadAndWrite) and that Address is a
// multiple of Alignment. The platform raises an exception for an address that fails; this stand-in
// has no structured exceptions and answers FALSE instead, so a driver's exception guard is the
// test of that answer. A zero length always passes.
BOOL EngProbeForRead(PVOID Address, SIZE_T Length, ULONG Alignment);
BOOL EngProbeForReadAndWrite(PVOID Address, SIZE_T Length, ULONG Alignment);

// The process on whose behalf the driver runs: its identity (stable for its life, never shared
// with another process) and a handle that names it to the miniport.
HANDLE EngGetCurrentProcessId();
HANDLE EngGetProcessHandle();

// Driver objects: a resource the driver holds for the calling process. When that process ends
// while the object still exists, GDI calls the object's free procedure once, under the device's
// lock, with the process current and `dhpdev` the device's PDEV at that moment; the object is
// gone afterwards whatever the procedure answers. EngDeleteDriverObj deletes an object of any
// process (calling its procedure first when bCallBack is TRUE); FALSE for an unknown handle. A
// driver deletes its objects before the device that created them goes.
struct DRIVEROBJ;
using FREEOBJPROC = BOOL (*)(DRIVEROBJ* pDriverObj);
struct DRIVEROBJ {
    PVOID pvObj;
    FREEOBJPROC pFreeProc;
    HDEV hdev;
    DHPDEV dhpdev;
};
HDRVOBJ EngCreateDriverObj(PVOID pvObj, FREEOBJPROC pFreeObjProc, HDEV hdev);
BOOL EngDeleteDriverObj(HDRVOBJ hdo, BOOL bCallBack, BOOL bLocked);

void EngQueryPerformanceFrequency(LONGLONG* pFrequency);
void EngQueryPerformanceCounter(LONGLONG* pPerformanceCount);

void EngDebugPrint(PCHAR StandardPrefix, PCHAR DebugMessage, va_list ap);
