// The messages of an open channel (channel.h): the video-in channel's destination palette and
// format with the translate table, the channels' source and destination rectangles, the settings
// file, the channel capabilities, the colour key the external-out channel paints, the single
// frame and the stream. Every handler works on the shared record through pBoardInfo; the channel
// only selects the behaviour.
//
// The host's record pointers are checked before they are used: a null record answers
// DV_ERR_PARAM1 or DV_ERR_PARAM2 (for the parameter that carried it) instead of being read.
#include <algorithm>
#include <cstring>

#include "channel.h"
#include "platform/ui/user.h"
#include "platform/win32/globalmem.h"

namespace kvxcap32 {

namespace {

// The configuration flags' combinations, each compared as a whole.
constexpr DWORD kQuerySize = VIDEO_CONFIGURE_QUERYSIZE;
constexpr DWORD kGetQuerySize = VIDEO_CONFIGURE_GET | VIDEO_CONFIGURE_QUERYSIZE;
constexpr DWORD kSet = VIDEO_CONFIGURE_SET;
constexpr DWORD kSetCurrent = VIDEO_CONFIGURE_SET | VIDEO_CONFIGURE_CURRENT;
constexpr DWORD kGet = VIDEO_CONFIGURE_GET;
constexpr DWORD kGetCurrent = VIDEO_CONFIGURE_GET | VIDEO_CONFIGURE_CURRENT;
constexpr DWORD kGetNominal = VIDEO_CONFIGURE_GET | VIDEO_CONFIGURE_NOMINAL;
constexpr DWORD kGetMin = VIDEO_CONFIGURE_GET | VIDEO_CONFIGURE_MIN;
constexpr DWORD kGetMax = VIDEO_CONFIGURE_GET | VIDEO_CONFIGURE_MAX;
constexpr DWORD kQuerySet = VIDEO_CONFIGURE_QUERY | VIDEO_CONFIGURE_SET;
constexpr DWORD kQueryGet = VIDEO_CONFIGURE_QUERY | VIDEO_CONFIGURE_GET;

// SetDestFormat demands exactly this size, while GetDestFormat accepts any buffer at least this
// large.
constexpr DWORD kHeaderBytes = sizeof(BITMAPINFOHEADER);
static_assert(kHeaderBytes == 40);
constexpr DWORD kFourCCYuy2 = kvx::kFourCCYuy2;

// The colour key's colour: magenta.
constexpr COLORREF kKeyColour = RGB(255, 0, 255);

// Bytes of the settings file: the three records as kept.
constexpr DWORD kFormatRecordBytes = sizeof(kvx::VC_FormatConfig);
constexpr DWORD kSourceRecordBytes = sizeof(kvx::VC_SourceConfig);
constexpr DWORD kDisplayRecordBytes = sizeof(kvx::VC_DisplayConfig);
// The file has no header or field tags, only the three records end to end, so a change in any
// record's size shifts what follows it and makes existing files unreadable as intended.
static_assert(kFormatRecordBytes + kSourceRecordBytes + kDisplayRecordBytes == 92);

// The nominal, minimum and maximum rectangles' right and bottom by line system.
struct RectSizes {
    DWORD flags;
    LONG right525, bottom525, right625, bottom625;
};
constexpr RectSizes kRectSizes[] = {
    {kGetNominal, 320, 240, 384, 288},
    {kGetMin, 48, 36, 60, 45},
    {kGetMax, 640, 480, 768, 576},
};

// The destination header's compression and bit count by format type.
struct FormatBits {
    DWORD type;
    DWORD compression;
    WORD bitCount;
};
// The table is used in both directions: SetDestFormat finds the type from a bit count,
// InitDestBIHeader finds the compression and bit count from a type. Two entries have 16 bits, so a
// bit count alone does not identify a format.
constexpr FormatBits kFormatBits[] = {
    {kvx::kFormatPalette8, BI_RGB, 8},
    {kvx::kFormatRgb555, BI_RGB, 16},
    {kvx::kFormatRgb24, BI_RGB, 24},
    {kvx::kFormatYuy2, kFourCCYuy2, 16},
};

// The format record carries the table's address as a 32-bit number, and this turns it back into a
// pointer. Zero means no table has been allocated yet.
BYTE* TranslateTable(const BoardInfo* b) {
    return reinterpret_cast<BYTE*>(static_cast<ULONG_PTR>(b->format.lpTable));
}

// Size of the kept palette as a LOGPALETTE: two WORDs for version and count, then four bytes per
// entry. The default 64 greys give 64 * 4 + 4 = 260 bytes, a full palette of 256 gives 1028.
DWORD PaletteBytes(const BoardInfo* b) {
    return DWORD{b->destPalette.palNumEntries} * sizeof(PALETTEENTRY) + 2 * sizeof(WORD);
}

// The value goes out through the host's pointer, while the function result only says whether that
// worked.
DWORD StoreReturn(VIDEOCONFIGPARMS* parms, DWORD value) {
    if (parms->lpdwReturn == nullptr) {
        return DV_ERR_PARAM2;
    }
    *parms->lpdwReturn = value;
    return DV_ERR_OK;
}

// DVM_PALETTE's and DVM_FORMAT's answers by flags: the size of the record, setting it, reading
// it, and the queries of both.
struct ConfigureOperations {
    DWORD (*size)();
    DWORD (*set)(VIDEOCONFIGPARMS* parms);
    DWORD (*get)(VIDEOCONFIGPARMS* parms);
};

// The flags must equal one of the cases exactly, so one extra bit ends in DV_ERR_NOTSUPPORTED. The
// two query cases only say that the operation exists; they do not look at the data the host
// passed.
DWORD Configure(DWORD flags, VIDEOCONFIGPARMS* parms, const ConfigureOperations& op) {
    switch (flags) {
    case kQuerySize:
    case kGetQuerySize:
        return StoreReturn(parms, op.size());
    case kSet:
    case kSetCurrent:
        return op.set(parms);
    case kGet:
    case kGetCurrent:
        return op.get(parms);
    case kQuerySet:
    case kQueryGet:
        return DV_ERR_OK;
    default:
        return DV_ERR_NOTSUPPORTED;
    }
}

// The size is worked out at each call because the entry count changes with every SetDestPalette.
// The set operation checks for null here, since SetDestPalette reads its palette without a check;
// the null table it passes makes SetDestPalette compute the translation itself.
constexpr ConfigureOperations kPaletteOperations{
    [] { return PaletteBytes(pBoardInfo); },
    [](VIDEOCONFIGPARMS* parms) {
        return parms->lpData1 == nullptr
                   ? DV_ERR_PARAM1
                   : SetDestPalette(static_cast<const LOGPALETTE*>(parms->lpData1), nullptr);
    },
    [](VIDEOCONFIGPARMS* parms) {
        return GetDestPalette(static_cast<LOGPALETTE*>(parms->lpData1), parms->dwSize1);
    },
};

// No null checks are needed in these lambdas: SetDestFormat and GetDestFormat test the size and
// the pointer themselves.
constexpr ConfigureOperations kFormatOperations{
    [] { return kHeaderBytes; },
    [](VIDEOCONFIGPARMS* parms) {
        return SetDestFormat(static_cast<const BITMAPINFOHEADER*>(parms->lpData1), parms->dwSize1);
    },
    [](VIDEOCONFIGPARMS* parms) {
        return GetDestFormat(static_cast<BITMAPINFOHEADER*>(parms->lpData1), parms->dwSize1);
    },
};

// Here the host brings its own translate table with the palette, so nothing is computed. There is
// no reading back and no size query.
DWORD PaletteRgb555Message(DWORD flags, VIDEOCONFIGPARMS* parms) {
    switch (flags) {
    case kSet:
    case kSetCurrent:
        if (parms->lpData1 == nullptr) {
            return DV_ERR_PARAM1;
        }
        // The size must match exactly, because SetDestPalette copies kPaletteTableBytes from this
        // pointer without knowing how much the host supplied.
        if (parms->lpData2 == nullptr || parms->dwSize2 != kvx::kPaletteTableBytes) {
            return DV_ERR_PARAM2;
        }
        return SetDestPalette(static_cast<const LOGPALETTE*>(parms->lpData1),
                              static_cast<const BYTE*>(parms->lpData2));
    case kQuerySet:
        return DV_ERR_OK;
    default:
        return DV_ERR_NOTSUPPORTED;
    }
}

// The nominal, minimum or maximum rectangle of the line system; FALSE for other flags.
BOOL SizeRectangle(DWORD flags, RECTL* rect) {
    for (const RectSizes& r : kRectSizes) {
        if (r.flags == flags) {
            // Any nonzero flag means 625 lines. For kGetMax that gives {0, 0, 768, 576}, otherwise
            // {0, 0, 640, 480}.
            const bool lines625 = pBoardInfo->b625Lines != 0;
            *rect = RECTL{0, 0, lines625 ? r.right625 : r.right525,
                          lines625 ? r.bottom625 : r.bottom525};
            return TRUE;
        }
    }
    return FALSE;
}

// Right and bottom carry the width and height, not the far edges. A window 320 wide starting at 10
// is reported with right = 320, not 330. ExternalInRectangle's set case reads them the same way,
// so a rectangle read here can be set again unchanged.
RECTL CaptureRectangle(BoardInfo* b) {
    return RECTL{static_cast<LONG>(CaptureLeft(b->format)),
                 static_cast<LONG>(CaptureTop(b->format)), static_cast<LONG>(b->format.dwWidth),
                 static_cast<LONG>(b->format.dwHeight)};
}

DWORD ExternalInRectangle(BOOL source, RECTL* rect, DWORD flags) {
    BoardInfo* b = pBoardInfo;
    // This channel has only a destination rectangle, the mirror image of VideoInRectangle, which
    // has only a source.
    if (source) {
        return DV_ERR_NOTSUPPORTED;
    }
    switch (flags) {
    case kSet:
    case kSetCurrent:
        // Taken as it stands: the capture window's origin and size, sent with the format.
        CaptureLeft(b->format) = static_cast<DWORD>(rect->left);
        CaptureTop(b->format) = static_cast<DWORD>(rect->top);
        b->format.dwWidth = static_cast<DWORD>(rect->right);
        b->format.dwHeight = static_cast<DWORD>(rect->bottom);
        return DV_ERR_OK;
    case kGetCurrent:
        *rect = CaptureRectangle(b);
        return DV_ERR_OK;
    case kQuerySet:
    case kQueryGet:
        return DV_ERR_OK;
    default:
        // Nominal, minimum and maximum requests land here, and flags that match no table entry are
        // refused.
        return SizeRectangle(flags, rect) ? DV_ERR_OK : DV_ERR_NOTSUPPORTED;
    }
}

DWORD ExternalOutRectangle(BOOL source, RECTL* rect, DWORD flags) {
    BoardInfo* b = pBoardInfo;
    switch (flags) {
    case kSet:
    case kSetCurrent:
        if (source) {
            // The source cannot reach past the captured frame.
            kvx::VC_OverlayRect clipped{rect->left, rect->top,
                                        std::min(rect->right, LONG(b->format.dwWidth)),
                                        std::min(rect->bottom, LONG(b->format.dwHeight))};
            // The device is asked first and the record changed only after it accepts, so
            // kGetCurrent keeps returning the last accepted rectangle when a set fails. The
            // clipped rectangle is what gets kept: a right edge of 400 on a 320-wide frame is
            // stored as 320.
            if (!VC_SetOverlayOffset(b->device, &clipped)) {
                return DV_ERR_NONSPECIFIC;
            }
            b->rcOverlaySource = RECTL{clipped.left, clipped.top, clipped.right, clipped.bottom};
        } else {
            const kvx::VC_OverlayRects rects{1,
                                             {{rect->left, rect->top, rect->right, rect->bottom}}};
            // Same order as for the source: a refused rectangle leaves rcOverlayDest alone.
            // VideoUpdate paints the colour key over that rectangle, so it has to agree with what
            // the device was given.
            if (!VC_SetOverlayRect(b->device, &rects)) {
                return DV_ERR_NONSPECIFIC;
            }
            b->rcOverlayDest = *rect;
        }
        return DV_ERR_OK;
    case kGetCurrent:
        *rect = source ? b->rcOverlaySource : b->rcOverlayDest;
        return DV_ERR_OK;
    case kQuerySet:
    case kQueryGet:
        return DV_ERR_OK;
    default:
        return DV_ERR_NOTSUPPORTED;
    }
}

DWORD VideoInRectangle(BOOL source, RECTL* rect, DWORD flags) {
    // The source can be read but not set from this channel. A set or a set query falls through to
    // SizeRectangle, which has no entry for it, and is answered DV_ERR_NOTSUPPORTED.
    if (!source) {
        return DV_ERR_NOTSUPPORTED;
    }
    switch (flags) {
    case kGetCurrent:
        *rect = CaptureRectangle(pBoardInfo);
        return DV_ERR_OK;
    case kQueryGet:
        return DV_ERR_OK;
    default:
        return SizeRectangle(flags, rect) ? DV_ERR_OK : DV_ERR_NOTSUPPORTED;
    }
}

// Reads one record of the settings file; a record the file does not hold whole stays as it was.
template <typename Record> void ReadRecord(HANDLE file, Record* record) {
    // Reading into a local keeps a short read from leaving the caller's record half old and half
    // new.
    Record read{};
    DWORD bytes = 0;
    if (ReadFile(file, &read, sizeof read, &bytes, nullptr) && bytes == sizeof read) {
        *record = read;
    }
}

// DVM_STREAM_* of the video-in channel: the stream worker's operations.
DWORD VideoInStream(BoardInfo* b, UINT msg, LPARAM lParam1, LPARAM lParam2) {
    // The stream calls answer nonzero for success, which is turned into the DV_ERR codes the host
    // expects.
    auto answer = [](DWORD done) { return done != 0 ? DV_ERR_OK : DV_ERR_NONSPECIFIC; };
    switch (msg) {
    case DVM_STREAM_ADDBUFFER:
        // The header is kept and written whole: the host's must be that large.
        if (lParam1 == 0) {
            return DV_ERR_PARAM1;
        }
        if (static_cast<DWORD>(lParam2) < sizeof(VIDEOHDR)) {
            return DV_ERR_PARAM2;
        }
        return answer(VC_StreamAddBuffer(b->device, reinterpret_cast<LPVIDEOHDR>(lParam1)));
    case DVM_STREAM_FINI:
        return answer(VC_StreamFini(b->device));
    case DVM_STREAM_GETERROR: {
        // Both outputs are optional. The first gets an error code and the second the count itself,
        // so 3 skipped gives DV_ERR_NO_BUFFERS and 3. The message succeeds either way.
        const DWORD skipped = VC_GetStreamError(b->device);
        if (auto* error = reinterpret_cast<DWORD*>(lParam1)) {
            *error = skipped != 0 ? DV_ERR_NO_BUFFERS : DV_ERR_OK;
        }
        if (auto* count = reinterpret_cast<DWORD*>(lParam2)) {
            *count = skipped;
        }
        return DV_ERR_OK;
    }
    case DVM_STREAM_GETPOSITION:
        if (lParam2 != sizeof(MMTIME)) {
            return DV_ERR_NOTSUPPORTED;
        }
        return answer(VC_GetStreamPos(b->device, reinterpret_cast<LPMMTIME>(lParam1)));
    case DVM_STREAM_INIT: {
        const auto* parms = reinterpret_cast<const VIDEO_STREAM_INIT_PARMS*>(lParam1);
        if (parms == nullptr) {
            return DV_ERR_PARAM1;
        }
        // The callback details are copied into the shared record, and VC_StreamInit is given the
        // address of that copy, so it does not depend on the host's parameter block staying valid
        // after this message returns.
        b->streamCallback =
            VC_StreamCallback{parms->dwCallback, parms->dwFlags,
                              reinterpret_cast<HDRVR>(parms->hVideo), parms->dwCallbackInst};
        return answer(VC_StreamInit(b->device, &b->streamCallback, parms->dwMicroSecPerFrame));
    }
    case DVM_STREAM_RESET:
        return answer(VC_StreamReset(b->device));
    case DVM_STREAM_START:
        return answer(VC_StreamStart(b->device));
    case DVM_STREAM_STOP:
        return answer(VC_StreamStop(b->device));
    default:
        // PREPAREHEADER and UNPREPAREHEADER: the host prepares the headers itself.
        return DV_ERR_NOTSUPPORTED;
    }
}

} // namespace

// ---- formats and palettes -------------------------------------------------------------------

DWORD VideoConfigureMessage(DWORD channel, UINT msg, DWORD flags, VIDEOCONFIGPARMS* parms) {
    if (channel != kChannelVideoIn) {
        return DV_ERR_NOTSUPPORTED;
    }
    // One check covers all three messages, as their handlers read parms without testing it.
    if (parms == nullptr) {
        return DV_ERR_PARAM2;
    }
    switch (msg) {
    case DVM_PALETTE:
        return Configure(flags, parms, kPaletteOperations);
    case DVM_FORMAT:
        return Configure(flags, parms, kFormatOperations);
    case DVM_PALETTERGB555:
        return PaletteRgb555Message(flags, parms);
    default:
        return DV_ERR_NOTSUPPORTED;
    }
}

DWORD SetDestPalette(const LOGPALETTE* palette, const BYTE* table) {
    BoardInfo* b = pBoardInfo;
    // A palette of more than 256 entries gives its first 256.
    const WORD count = std::min(palette->palNumEntries, kMaxPaletteEntries);
    b->destPalette.palVersion = palette->palVersion;
    b->destPalette.palNumEntries = count;
    // The clamped count bounds this copy, so a larger host palette cannot run past the kept one.
    std::memcpy(b->destPalette.palPalEntry, palette->palPalEntry, count * sizeof(PALETTEENTRY));
    // The table is allocated once, on the first palette, and later calls refill the same block.
    // GPTR memory is fixed, so the value returned is the address itself and can be stored
    // directly.
    if (b->format.lpTable == 0) {
        void* block = GlobalAlloc(GPTR, kvx::kPaletteTableBytes);
        if (block == nullptr) {
            return DV_ERR_CREATEPALETTE;
        }
        b->format.lpTable = static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(block));
        b->format.dwTableSize = kvx::kPaletteTableBytes;
    }
    if (table != nullptr) {
        std::memcpy(TranslateTable(b), table, kvx::kPaletteTableBytes);
    } else {
        // The palette is built from the kept copy, not the host's, so the matching sees only the
        // entries that were kept and its indices stay within their count.
        HPALETTE gdiPalette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&b->destPalette));
        if (gdiPalette == nullptr) {
            return DV_ERR_CREATEPALETTE;
        }
        TransRecalcPal(gdiPalette, TranslateTable(b));
        DeleteObject(gdiPalette);
    }
    // The format record is sent again after the table is filled, because it carries the table's
    // address and size to the device.
    VC_ConfigFormat(b->device, &b->format);
    return DV_ERR_OK;
}

DWORD GetDestPalette(LOGPALETTE* buffer, DWORD size) {
    const BoardInfo* b = pBoardInfo;
    // The size is tested before the pointer, so a null buffer with too small a size gets
    // DV_ERR_SIZEFIELD.
    if (size < PaletteBytes(b)) {
        return DV_ERR_SIZEFIELD;
    }
    if (buffer == nullptr) {
        return DV_ERR_PARAM1;
    }
    buffer->palVersion = b->destPalette.palVersion;
    buffer->palNumEntries = b->destPalette.palNumEntries;
    std::memcpy(buffer->palPalEntry, b->destPalette.palPalEntry,
                b->destPalette.palNumEntries * sizeof(PALETTEENTRY));
    return DV_ERR_OK;
}

BOOL TransRecalcPal(HPALETTE palette, BYTE* table) {
    // One entry per 15-bit colour: red outermost, blue innermost, each channel in steps of 8.
    std::size_t i = 0;
    // Each loop runs 32 times, so the table must hold 32768 bytes. The order makes the index equal
    // to the 5-5-5 colour value: red 8, green 16, blue 24 are steps 1, 2 and 3, stored at 1 * 1024
    // + 2 * 32 + 3 = 1091. Changing the nesting would break lookups by colour value.
    for (int red = 0; red < 256; red += 8) {
        for (int green = 0; green < 256; green += 8) {
            for (int blue = 0; blue < 256; blue += 8) {
                table[i++] = static_cast<BYTE>(GetNearestPaletteIndex(
                    palette, RGB(static_cast<BYTE>(red), static_cast<BYTE>(green),
                                 static_cast<BYTE>(blue))));
            }
        }
    }
    return TRUE;
}

BOOL vidSetDefaultPalette(BoardInfo* b) {
    // 64 greys from black to white.
    constexpr WORD kGreys = 64;
    b->destPalette.palVersion = kLogPaletteVersion;
    b->destPalette.palNumEntries = kGreys;
    for (WORD i = 0; i < kGreys; ++i) {
        // Multiplying before dividing spreads the levels over the whole range: entry 1 becomes 255
        // / 63 = 4, entry 32 becomes 129 and entry 63 exactly 255.
        const auto level = static_cast<BYTE>(i * 255 / (kGreys - 1));
        b->destPalette.palPalEntry[i] = PALETTEENTRY{level, level, level, 0};
    }
    // A zero address makes the next SetDestPalette allocate and fill a table. An address already
    // stored here is dropped without being freed, so this belongs before the first SetDestPalette.
    b->format.lpTable = 0;
    b->format.dwTableSize = 0;
    b->format.dwFormatType = kvx::kFormatPalette8;
    return TRUE;
}

DWORD SetDestFormat(const BITMAPINFOHEADER* header, DWORD size) {
    BoardInfo* b = pBoardInfo;
    if (size != kHeaderBytes) {
        return DV_ERR_SIZEFIELD;
    }
    if (header == nullptr) {
        return DV_ERR_PARAM1;
    }
    if (header->biSize != kHeaderBytes) {
        return DV_ERR_PARAM2;
    }
    // A frame is 4:3, width x 3 / 4 lines (rounded toward zero); a width of 0 or less is no
    // frame at all.
    if (header->biPlanes != 1 || header->biWidth <= 0 ||
        std::int64_t{header->biWidth} * 3 / 4 != header->biHeight) {
        return DV_ERR_BADFORMAT;
    }
    DWORD type = kvx::kFormatRgb555;
    if (header->biCompression != BI_RGB) {
        type = header->biCompression == kFourCCYuy2 ? kvx::kFormatYuy2 : kvx::kFormatRgb555;
    } else {
        for (const FormatBits& f : kFormatBits) {
            // The loop does not stop at a match, so without the compression test a 16-bit RGB
            // header would end up as YUY2, the later entry with the same bit count.
            if (f.compression == BI_RGB && f.bitCount == header->biBitCount) {
                type = f.type;
            }
        }
    }
    // A 32-bit or other unlisted RGB depth is no format of the board.
    if (header->biCompression == BI_RGB && header->biBitCount != 8 && header->biBitCount != 16 &&
        header->biBitCount != 24) {
        return DV_ERR_BADFORMAT;
    }
    // The record changes only from here on, so a header refused by the checks above leaves the
    // current format in force.
    b->format.dwFormatType = type;
    // The header is stored before the rebuild because the rebuild may replace it. When video
    // memory is short, CreateOverlayWithSteps picks a smaller size, for example 320 x 240 after a
    // failed 640 x 480, and derives this header again to match.
    b->destHeader = *header;
    const auto width = static_cast<DWORD>(header->biWidth);
    const auto height = static_cast<DWORD>(header->biHeight);
    // The overlay surfaces are created at the format's size, so a new size needs them rebuilt. A
    // change of type alone skips that costly step.
    if (width != b->format.dwWidth || height != b->format.dwHeight) {
        b->format.dwWidth = width;
        b->format.dwHeight = height;
        if (!RebuildDirectDrawVPE(b)) {
            return DV_ERR_NONSPECIFIC;
        }
    }
    // The record is sent rather than the local width and height, since the rebuild may have
    // reduced the size.
    if (!VC_ConfigFormat(b->device, &b->format)) {
        return DV_ERR_BADFORMAT;
    }
    // VideoUpdate counts this down once per paint: the first paint takes 2 to 1, and the second
    // starts the video again and ends the count.
    b->bRestartCountdown = 2;
    StartVideo(b);
    return DV_ERR_OK;
}

DWORD GetDestFormat(BITMAPINFOHEADER* buffer, DWORD size) {
    // A larger buffer is accepted, but only the 40 header bytes are written to it.
    if (size < kHeaderBytes) {
        return DV_ERR_SIZEFIELD;
    }
    if (buffer == nullptr) {
        return DV_ERR_PARAM1;
    }
    *buffer = pBoardInfo->destHeader;
    return DV_ERR_OK;
}

void InitDestBIHeader(BITMAPINFOHEADER* header, DWORD formatType, DWORD width) {
    header->biSize = kHeaderBytes;
    header->biWidth = static_cast<LONG>(width);
    header->biHeight = static_cast<LONG>(width) * 3 / 4;
    header->biPlanes = 1;
    // A format type missing from the table leaves the compression and bit count as the caller had
    // them, and the image size below then uses that old bit count.
    for (const FormatBits& f : kFormatBits) {
        if (f.type == formatType) {
            header->biCompression = f.compression;
            header->biBitCount = f.bitCount;
        }
    }
    // Each row is rounded up to a multiple of four bytes, as bitmap rows require. At 8 bits and a
    // width of 50, 400 bits become 13 double words or 52 bytes, times 37 lines gives 1924.
    header->biSizeImage =
        (header->biBitCount * width + 31) / 32 * 4 * static_cast<DWORD>(header->biHeight);
    header->biXPelsPerMeter = 0;
    header->biYPelsPerMeter = 0;
    header->biClrUsed = 0;
    header->biClrImportant = 0;
}

// ---- rectangles, storage, capabilities ----------------------------------------------------

DWORD VideoRectangles(DWORD channel, BOOL source, RECTL* rect, DWORD flags) {
    // The three channel functions use rect without testing it, so this check stands in for them,
    // and even pure queries need a rectangle.
    if (rect == nullptr) {
        return DV_ERR_PARAM1;
    }
    switch (channel) {
    case kChannelExternalIn:
        return ExternalInRectangle(source, rect, flags);
    case kChannelExternalOut:
        return ExternalOutRectangle(source, rect, flags);
    case kChannelVideoIn:
        return VideoInRectangle(source, rect, flags);
    default:
        return DV_ERR_NOTSUPPORTED;
    }
}

DWORD VideoConfigureStorageMessage(DWORD, UINT, LPCSTR identifier, DWORD flags) {
    BoardInfo* b = pBoardInfo;
    // Single bits are tested here rather than whole combinations, and loading comes first: with
    // both bits set the file is read and not written.
    if (flags & VIDEO_CONFIGURE_GET) {
        HANDLE file = CreateFileA(identifier, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        // A missing settings file counts as success, and the current settings simply stay.
        if (file == INVALID_HANDLE_VALUE) {
            return DV_ERR_OK;
        }
        // The table words stay this record's own; the size words stay the records' sizes, which
        // the requests to the capture device send as lengths.
        const std::uint32_t table = b->format.lpTable;
        const std::uint32_t tableSize = b->format.dwTableSize;
        // The reads must follow the order of the writes below: format, source, display. The loaded
        // values only reach the shared record here; no request goes to the capture device.
        ReadRecord(file, &b->format);
        ReadRecord(file, &b->source);
        ReadRecord(file, &b->display);
        CloseHandle(file);
        b->format.lpTable = table;
        b->format.dwTableSize = tableSize;
        b->format.dwSize = kFormatRecordBytes;
        b->source.dwSize = kSourceRecordBytes;
        b->display.dwSize = kDisplayRecordBytes;
        return DV_ERR_OK;
    }
    if (flags & VIDEO_CONFIGURE_SET) {
        // The file must exist: it is neither created nor emptied.
        HANDLE file = CreateFileA(identifier, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return DV_ERR_OK;
        }
        DWORD bytes = 0;
        // The format record is written with its table address included. That address means nothing
        // to a later process, which is why loading puts the current one back.
        WriteFile(file, &b->format, kFormatRecordBytes, &bytes, nullptr);
        WriteFile(file, &b->source, kSourceRecordBytes, &bytes, nullptr);
        WriteFile(file, &b->display, kDisplayRecordBytes, &bytes, nullptr);
        CloseHandle(file);
        return DV_ERR_OK;
    }
    return DV_ERR_FLAGS;
}

DWORD VideoChannelCaps(DWORD channel, CHANNEL_CAPS* caps, DWORD size) {
    // {flags, source modulus X, Y, width, height, destination modulus X, Y, width, height}
    static constexpr CHANNEL_CAPS kExternalIn{
        VCAPS_SRC_CAN_CLIP | VCAPS_DST_CAN_CLIP | VCAPS_CAN_SCALE, 2, 1, 4, 2, 2, 1, 2, 1};
    static constexpr CHANNEL_CAPS kExternalOut{
        VCAPS_OVERLAY | VCAPS_SRC_CAN_CLIP | VCAPS_DST_CAN_CLIP | VCAPS_CAN_SCALE,
        2,
        1,
        4,
        2,
        1,
        1,
        1,
        1};
    static constexpr CHANNEL_CAPS kVideoIn{0, 2, 1, 2, 1, 2, 1, 2, 1};
    if (caps == nullptr) {
        return DV_ERR_PARAM1;
    }
    // The host says how large its record is: a smaller one is not written past.
    if (size < sizeof(CHANNEL_CAPS)) {
        return DV_ERR_PARAM2;
    }
    switch (channel) {
    case kChannelExternalIn:
        *caps = kExternalIn;
        return DV_ERR_OK;
    case kChannelExternalOut:
        *caps = kExternalOut;
        return DV_ERR_OK;
    case kChannelVideoIn:
        *caps = kVideoIn;
        return DV_ERR_OK;
    default:
        return DV_ERR_NOTSUPPORTED;
    }
}

// ---- the colour key, frames, the stream ---------------------------------------------------

DWORD VideoUpdate(HWND window, HDC dc) {
    BoardInfo* b = pBoardInfo;
    // The brush is made on the first paint and kept in the shared record for later ones.
    if (b->hKeyBrush == nullptr) {
        b->hKeyBrush = CreateSolidBrush(kKeyColour);
    }
    // The overlay rectangle is in screen coordinates, while the DC paints in the window's. With
    // the client area starting at x = 80, a destination from 100 to 420 maps to 20 to 340, and
    // PatBlt gets the width 320 rather than the right edge.
    POINTL corners[2] = {{b->rcOverlayDest.left, b->rcOverlayDest.top},
                         {b->rcOverlayDest.right, b->rcOverlayDest.bottom}};
    MapWindowPoints(nullptr, window, corners, 2);
    HGDIOBJ previous = SelectObject(dc, b->hKeyBrush);
    PatBlt(dc, corners[0].x, corners[0].y, corners[1].x - corners[0].x, corners[1].y - corners[0].y,
           PATCOPY);
    // The host's DC gets its former brush back, so the kept brush does not stay selected in a DC
    // this code does not own.
    if (previous != nullptr) {
        SelectObject(dc, previous);
    }
    // The count sets how many paints pass before the video restarts: ShowOverlay's 1 restarts it
    // on the next paint, SetDestFormat's 2 on the one after. At zero, painting leaves the video
    // alone.
    if (b->bRestartCountdown != 0) {
        if (b->bRestartCountdown == 1) {
            StartVideo(b);
        }
        --b->bRestartCountdown;
    }
    return DV_ERR_OK;
}

DWORD VideoFrame(DWORD channel, LPVIDEOHDR header, DWORD size) {
    BoardInfo* b = pBoardInfo;
    if (channel != kChannelVideoIn) {
        return DV_ERR_NOTSUPPORTED;
    }
    // This comes before the header checks, so a call that finds the surfaces gone succeeds without
    // touching the header, even a null one. The host sees DV_ERR_OK but no new data.
    if (b->overlaySurface == nullptr || OverlaySurfaceLost(b)) {
        // The surfaces the capture writes into are gone: made again, and no frame this time.
        StopVideo(b);
        if (!RebuildDirectDrawVPE(b)) {
            return DV_ERR_NONSPECIFIC;
        }
        StartVideo(b);
        return DV_ERR_OK;
    }
    // The header is read and written whole: the host's must be that large.
    if (header == nullptr) {
        return DV_ERR_PARAM1;
    }
    if (size < sizeof(VIDEOHDR)) {
        return DV_ERR_PARAM2;
    }
    return VC_Frame(b->device, header) ? DV_ERR_OK : DV_ERR_NONSPECIFIC;
}

DWORD VideoStreamMessage(DWORD channel, UINT msg, LPARAM lParam1, LPARAM lParam2) {
    BoardInfo* b = pBoardInfo;
    switch (channel) {
    case kChannelExternalIn:
        // For this channel the stream messages switch capturing itself: capture is turned on
        // before the video starts and turned off before it stops. The results of these calls are
        // not passed on to the host.
        if (msg == DVM_STREAM_INIT) {
            VC_Capture(b->device, 1);
            StartVideo(b);
            return DV_ERR_OK;
        }
        if (msg == DVM_STREAM_FINI) {
            VC_Capture(b->device, 0);
            StopVideo(b);
            return DV_ERR_OK;
        }
        return DV_ERR_NOTSUPPORTED;
    case kChannelExternalOut:
        // Here the same two messages show and hide the overlay, and the answer is that of the
        // overlay functions.
        if (msg == DVM_STREAM_INIT) {
            return ShowOverlay(b);
        }
        if (msg == DVM_STREAM_FINI) {
            return HideOverlay(b);
        }
        return DV_ERR_NOTSUPPORTED;
    case kChannelVideoIn:
        return VideoInStream(b, msg, lParam1, lParam2);
    default:
        return DV_ERR_NOTSUPPORTED;
    }
}

} // namespace kvxcap32
