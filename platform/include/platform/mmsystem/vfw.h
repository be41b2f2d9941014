// The Video for Windows capture-driver interface between a capture host and an installable
// capture driver: the video driver messages (DVM_*) that follow the installable-driver messages
// (mmsystem.h), their error numbers and flags, and the records the host passes with them. The
// buffer header is the host's VIDEOHDR, the pictures are described by GDI's BITMAPINFOHEADER and
// LOGPALETTE (platform/ui/gdi.h). Declared from the interface's documented names and values; only
// what the system uses.
#pragma once

#include <cstddef>

#include "platform/mmsystem/mmsystem.h"

using FOURCC = DWORD;

// ---- messages ---------------------------------------------------------------------------------
inline constexpr UINT DVM_PALETTE = 0x1001;
inline constexpr UINT DVM_FORMAT = 0x1002;
inline constexpr UINT DVM_PALETTERGB555 = 0x1003;
inline constexpr UINT DVM_SRC_RECT = 0x1004;
inline constexpr UINT DVM_DST_RECT = 0x1005;
inline constexpr UINT DVM_START = DRV_USER;
inline constexpr UINT DVM_GETERRORTEXT = DVM_START + 0;
inline constexpr UINT DVM_GETVIDEOAPIVER = DVM_START + 1;
inline constexpr UINT DVM_DIALOG = DVM_START + 100;
inline constexpr UINT DVM_CONFIGURESTORAGE = DVM_START + 101;
inline constexpr UINT DVM_GET_CHANNEL_CAPS = DVM_START + 102;
inline constexpr UINT DVM_UPDATE = DVM_START + 103;
inline constexpr UINT DVM_FRAME = DVM_START + 200;
inline constexpr UINT DVM_STREAM_MSG_START = DVM_START + 300;
inline constexpr UINT DVM_STREAM_MSG_END = DVM_START + 399;
inline constexpr UINT DVM_STREAM_ADDBUFFER = DVM_STREAM_MSG_START + 0;
inline constexpr UINT DVM_STREAM_FINI = DVM_STREAM_MSG_START + 1;
inline constexpr UINT DVM_STREAM_GETERROR = DVM_STREAM_MSG_START + 2;
inline constexpr UINT DVM_STREAM_GETPOSITION = DVM_STREAM_MSG_START + 3;
inline constexpr UINT DVM_STREAM_INIT = DVM_STREAM_MSG_START + 4;
inline constexpr UINT DVM_STREAM_PREPAREHEADER = DVM_STREAM_MSG_START + 5;
inline constexpr UINT DVM_STREAM_RESET = DVM_STREAM_MSG_START + 6;
inline constexpr UINT DVM_STREAM_START = DVM_STREAM_MSG_START + 7;
inline constexpr UINT DVM_STREAM_STOP = DVM_STREAM_MSG_START + 8;
inline constexpr UINT DVM_STREAM_UNPREPAREHEADER = DVM_STREAM_MSG_START + 9;
static_assert(DVM_FRAME == 0x40C8 && DVM_STREAM_ADDBUFFER == 0x412C &&
              DVM_STREAM_MSG_END == 0x418F);

// The interface version DVM_GETVIDEOAPIVER reports.
inline constexpr DWORD VIDEOAPIVERSION = 4;

// ---- error numbers ------------------------------------------------------------------------------
inline constexpr DWORD DV_ERR_OK = 0;
inline constexpr DWORD DV_ERR_BASE = 1;
inline constexpr DWORD DV_ERR_NONSPECIFIC = DV_ERR_BASE;
inline constexpr DWORD DV_ERR_BADFORMAT = DV_ERR_BASE + 1;
inline constexpr DWORD DV_ERR_STILLPLAYING = DV_ERR_BASE + 2;
inline constexpr DWORD DV_ERR_UNPREPARED = DV_ERR_BASE + 3;
inline constexpr DWORD DV_ERR_SYNC = DV_ERR_BASE + 4;
inline constexpr DWORD DV_ERR_TOOMANYCHANNELS = DV_ERR_BASE + 5;
inline constexpr DWORD DV_ERR_NOTDETECTED = DV_ERR_BASE + 6;
inline constexpr DWORD DV_ERR_BADINSTALL = DV_ERR_BASE + 7;
inline constexpr DWORD DV_ERR_CREATEPALETTE = DV_ERR_BASE + 8;
inline constexpr DWORD DV_ERR_SIZEFIELD = DV_ERR_BASE + 9;
inline constexpr DWORD DV_ERR_PARAM1 = DV_ERR_BASE + 10;
inline constexpr DWORD DV_ERR_PARAM2 = DV_ERR_BASE + 11;
inline constexpr DWORD DV_ERR_CONFIG1 = DV_ERR_BASE + 12;
inline constexpr DWORD DV_ERR_CONFIG2 = DV_ERR_BASE + 13;
inline constexpr DWORD DV_ERR_FLAGS = DV_ERR_BASE + 14;
inline constexpr DWORD DV_ERR_13 = DV_ERR_BASE + 15;
inline constexpr DWORD DV_ERR_NOTSUPPORTED = DV_ERR_BASE + 16;
inline constexpr DWORD DV_ERR_NOMEM = DV_ERR_BASE + 17;
inline constexpr DWORD DV_ERR_ALLOCATED = DV_ERR_BASE + 18;
inline constexpr DWORD DV_ERR_BADDEVICEID = DV_ERR_BASE + 19;
inline constexpr DWORD DV_ERR_INVALHANDLE = DV_ERR_BASE + 20;
inline constexpr DWORD DV_ERR_BADERRNUM = DV_ERR_BASE + 21;
inline constexpr DWORD DV_ERR_NO_BUFFERS = DV_ERR_BASE + 22;
static_assert(DV_ERR_NOTDETECTED == 7 && DV_ERR_NOMEM == 18 && DV_ERR_NO_BUFFERS == 23);

// ---- channels and flags ---------------------------------------------------------------------
// The channel an open asks for (VIDEO_OPEN_PARMS.dwFlags).
inline constexpr DWORD VIDEO_EXTERNALIN = 0x0001;
inline constexpr DWORD VIDEO_EXTERNALOUT = 0x0002;
inline constexpr DWORD VIDEO_IN = 0x0004;
inline constexpr DWORD VIDEO_OUT = 0x0008;

// The open's device type: 'vcap'.
inline constexpr FOURCC kFourCCVideoCapture = 0x70616376;

// DVM_DIALOG's flags.
inline constexpr DWORD VIDEO_DLG_QUERY = 0x0010;

// Configuration flags of DVM_PALETTE, DVM_FORMAT, DVM_PALETTERGB555, DVM_SRC_RECT, DVM_DST_RECT
// and DVM_CONFIGURESTORAGE.
inline constexpr DWORD VIDEO_CONFIGURE_QUERYSIZE = 0x0001;
inline constexpr DWORD VIDEO_CONFIGURE_CURRENT = 0x0010;
inline constexpr DWORD VIDEO_CONFIGURE_NOMINAL = 0x0020;
inline constexpr DWORD VIDEO_CONFIGURE_MIN = 0x0040;
inline constexpr DWORD VIDEO_CONFIGURE_MAX = 0x0080;
inline constexpr DWORD VIDEO_CONFIGURE_SET = 0x1000;
inline constexpr DWORD VIDEO_CONFIGURE_GET = 0x2000;
inline constexpr DWORD VIDEO_CONFIGURE_QUERY = 0x8000;

// CHANNEL_CAPS.dwFlags.
inline constexpr DWORD VCAPS_OVERLAY = 0x0001;
inline constexpr DWORD VCAPS_SRC_CAN_CLIP = 0x0002;
inline constexpr DWORD VCAPS_DST_CAN_CLIP = 0x0004;
inline constexpr DWORD VCAPS_CAN_SCALE = 0x0008;

// ---- records ----------------------------------------------------------------------------------

// DRV_OPEN's second parameter; the driver writes dwError.
struct VIDEO_OPEN_PARMS {
    DWORD dwSize;
    FOURCC fccType;
    FOURCC fccComp;
    DWORD dwVersion;
    DWORD dwFlags; // the channel
    DWORD dwError;
    LPVOID pV1Reserved;
    LPVOID pV2Reserved;
    DWORD dnDevNode;
};
static_assert(sizeof(VIDEO_OPEN_PARMS) == 36 && offsetof(VIDEO_OPEN_PARMS, dwError) == 20);

// The second parameter of the configuration messages: where the size or answer goes, and up to
// two data blocks with their sizes.
struct VIDEOCONFIGPARMS {
    LPDWORD lpdwReturn;
    LPVOID lpData1;
    DWORD dwSize1;
    LPVOID lpData2;
    DWORD dwSize2;
};
static_assert(sizeof(VIDEOCONFIGPARMS) == 20);

struct CHANNEL_CAPS {
    DWORD dwFlags;
    DWORD dwSrcRectXMod;
    DWORD dwSrcRectYMod;
    DWORD dwSrcRectWidthMod;
    DWORD dwSrcRectHeightMod;
    DWORD dwDstRectXMod;
    DWORD dwDstRectYMod;
    DWORD dwDstRectWidthMod;
    DWORD dwDstRectHeightMod;
};
static_assert(sizeof(CHANNEL_CAPS) == 36);

// DVM_STREAM_INIT's first parameter.
struct VIDEO_STREAM_INIT_PARMS {
    DWORD dwMicroSecPerFrame;
    DWORD_PTR dwCallback;
    DWORD_PTR dwCallbackInst;
    DWORD dwFlags; // the callback kind (CALLBACK_FUNCTION, ...) in the high word
    DWORD_PTR hVideo;
};
static_assert(sizeof(VIDEO_STREAM_INIT_PARMS) == 20);

// DVM_STREAM_INIT's callback kinds: DriverCallback's, shifted into the high word.
inline constexpr DWORD CALLBACK_TYPEMASK = 0x00070000;
inline constexpr DWORD CALLBACK_NULL = 0x00000000;
inline constexpr DWORD CALLBACK_WINDOW = 0x00010000;
inline constexpr DWORD CALLBACK_FUNCTION = 0x00030000;
inline constexpr DWORD CALLBACK_EVENT = 0x00050000;

// DVM_GETERRORTEXT's first parameter: the buffer's length is in characters.
struct VIDEO_GETERRORTEXT_PARMS {
    DWORD dwError;
    LPWSTR lpText;
    DWORD dwLength;
};
static_assert(sizeof(VIDEO_GETERRORTEXT_PARMS) == 12);

// A capture buffer's header, as the host hands it to DVM_FRAME and DVM_STREAM_ADDBUFFER; the
// driver sets VHDR_DONE (mmsystem.h) and dwBytesUsed when it is filled.
struct VIDEOHDR {
    BYTE* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesUsed;
    DWORD dwTimeCaptured;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD_PTR dwReserved[4];
};
using LPVIDEOHDR = VIDEOHDR*;
static_assert(sizeof(VIDEOHDR) == 40 && offsetof(VIDEOHDR, dwFlags) == 20);
