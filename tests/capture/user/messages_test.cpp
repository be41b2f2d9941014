// The channel messages through the host: the video-in channel's format and palettes with the
// translate table, the rectangles of each channel, the settings file, the channel capabilities,
// the colour key's painting and the restart countdown, frames and the stream. What reaches the
// capture device is read from the recording device's log.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "capture/user/device.h"
#include "platform/ddraw/ddraw.h"
#include "platform/ui/controls.h"
#include "platform/ui/user.h"
#include "platform/win32/files.h"
#include "platform/win32/messagebox.h"
#include "tests/capture/user/driver_fixture.h"

namespace kvxtest {
namespace {

using namespace kvxcap32;

constexpr ULONG kConfigFormat = kvx::IOCTL_VC_CONFIG_FORMAT;
constexpr ULONG kUpdatePort = kvx::IOCTL_VC_UPDATE_VIDEO_PORT;
constexpr DWORD kYuy2 = kvx::kFourCCYuy2;

// Leaves biSizeImage and the colour counts at zero, so a test that cares about the image size
// fills it in itself. The biSize of 40 and the single plane are what an accepted header carries;
// FormatsByHeader spoils them one at a time.
BITMAPINFOHEADER Header(LONG width, LONG height, WORD bits, DWORD compression) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biCompression = compression;
    return h;
}

// How many of the recorded video-port updates were starts (command 1).
std::size_t Starts() {
    std::size_t n = 0;
    for (const RecordedRequest& r : RequestsOf(kUpdatePort)) {
        kvx::VC_VideoPortUpdate u{};
        // The recorded input is raw bytes, so the record is copied out rather than read through a
        // cast pointer. The copy takes sizeof u bytes, so each recorded update must be at least
        // that long.
        std::memcpy(&u, r.input.data(), sizeof u);
        // The comparison yields 0 or 1, so updates with another command, such as a stop, add
        // nothing to the count.
        n += u.dwCommand == kvx::kPortProgram;
    }
    return n;
}

class MessagesTest : public DriverTest {
protected:
    // DirectDraw loses every surface when the display is handed over and back.
    void LoseSurfaces() {
        // The scope lasts to the end of the function, so both mode changes run as the system
        // process and the test's own process is current again on return. A failed ASSERT here
        // leaves this helper but not the test that called it.
        plat::ProcessScope system(plat::kSystemProcess);
        ASSERT_TRUE(Display().AssertMode(false));
        ASSERT_TRUE(Display().AssertMode(true));
    }
    // The base fixture has to be up before the channels can be opened. The log is emptied last
    // because opening sends requests of its own, and the tests below count from zero.
    void SetUp() override {
        DriverTest::SetUp();
        OpenAll();
        RecordingDevice::ClearRequests();
    }
    // The header is taken by value, so the driver gets the address of a copy and the caller's
    // header can serve for comparison afterwards. The size is a separate argument so that a test
    // can announce a buffer shorter than the header really is.
    LRESULT SetFormat(BITMAPINFOHEADER h, DWORD size = sizeof(BITMAPINFOHEADER)) {
        return Configure(videoIn_, DVM_FORMAT, VIDEO_CONFIGURE_SET, &h, size);
    }
};

TEST_F(MessagesTest, AYuy2FormatIsTakenAndStartsTheVideo) {
    BITMAPINFOHEADER h = Header(320, 240, 16, kYuy2);
    h.biSizeImage = 320 * 240 * 2;
    EXPECT_EQ(SetFormat(h), LRESULT{DV_ERR_OK});
    EXPECT_EQ(Info()->format.dwFormatType, kvx::kFormatYuy2);
    EXPECT_EQ(std::memcmp(&Info()->destHeader, &h, sizeof h), 0) << "the header kept";
    // Taking a format starts the video at once and also arms a later restart: the count of 2 is
    // worked off by the overlay's updates, as UpdatesPaintTheKeyAndCountTheRestartDown shows.
    EXPECT_EQ(Info()->bRestartCountdown, 2);
    const auto sent = RequestsOf(kConfigFormat);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(InputAs<kvx::VC_FormatConfig>(sent[0]).dwFormatType, kvx::kFormatYuy2);
    EXPECT_EQ(Starts(), 1u) << "the video started";

    BITMAPINFOHEADER read{};
    DWORD size = 0;
    // The size query needs no buffer; its answer comes back through the last argument. The two
    // reads below then try one byte less than that size, which is refused, and exactly that size.
    EXPECT_EQ(Configure(videoIn_, DVM_FORMAT, VIDEO_CONFIGURE_GET | VIDEO_CONFIGURE_QUERYSIZE,
                        nullptr, 0, nullptr, 0, &size),
              LRESULT{DV_ERR_OK});
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(Configure(videoIn_, DVM_FORMAT, VIDEO_CONFIGURE_GET, &read, 39),
              LRESULT{DV_ERR_SIZEFIELD});
    EXPECT_EQ(Configure(videoIn_, DVM_FORMAT, VIDEO_CONFIGURE_GET, &read, 40), LRESULT{DV_ERR_OK});
    EXPECT_EQ(read.biWidth, 320);
}

TEST_F(MessagesTest, FormatsByHeader) {
    struct Case {
        const char* name;
        BITMAPINFOHEADER header;
        DWORD size;
        // The first failing check decides the code: a short buffer gives DV_ERR_SIZEFIELD, a wrong
        // biSize DV_ERR_PARAM2, and a header of the right size with unusable contents
        // DV_ERR_BADFORMAT.
        LRESULT result;
        DWORD type; // the format type afterwards
    };
    // The buffer passed with this header is still 40 bytes long, so it is the size written inside
    // the header that is refused and not the length of the buffer.
    BITMAPINFOHEADER wideSize = Header(320, 240, 16, kYuy2);
    wideSize.biSize = 44;
    BITMAPINFOHEADER twoPlanes = Header(320, 240, 16, kYuy2);
    twoPlanes.biPlanes = 2;
    // The refused rows expect YUY2 afterwards because the loop sets that type before each call. In
    // the last row a 16-bit format with a compression other than YUY2 gets the same type as plain
    // 16-bit RGB.
    const Case cases[] = {
        {"320 x 241", Header(320, 241, 16, kYuy2), 40, DV_ERR_BADFORMAT, kvx::kFormatYuy2},
        {"a buffer of 39 bytes", Header(320, 240, 16, kYuy2), 39, DV_ERR_SIZEFIELD,
         kvx::kFormatYuy2},
        {"biSize 44", wideSize, 40, DV_ERR_PARAM2, kvx::kFormatYuy2},
        {"two planes", twoPlanes, 40, DV_ERR_BADFORMAT, kvx::kFormatYuy2},
        {"32-bit RGB", Header(320, 240, 32, BI_RGB), 40, DV_ERR_BADFORMAT, kvx::kFormatYuy2},
        {"no width", Header(0, 0, 16, kYuy2), 40, DV_ERR_BADFORMAT, kvx::kFormatYuy2},
        {"a negative width", Header(-320, -240, 16, kYuy2), 40, DV_ERR_BADFORMAT, kvx::kFormatYuy2},
        {"8-bit RGB", Header(320, 240, 8, BI_RGB), 40, DV_ERR_OK, kvx::kFormatPalette8},
        {"16-bit RGB", Header(320, 240, 16, BI_RGB), 40, DV_ERR_OK, kvx::kFormatRgb555},
        {"24-bit RGB", Header(320, 240, 24, BI_RGB), 40, DV_ERR_OK, kvx::kFormatRgb24},
        {"another compression", Header(320, 240, 16, 0x56555949), 40, DV_ERR_OK,
         kvx::kFormatRgb555},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The type is put back for each row. Otherwise the type left by an accepted row would be
        // the starting point of the next, and an unchanged type would no longer prove that a
        // format was refused.
        Info()->format.dwFormatType = kvx::kFormatYuy2;
        RecordingDevice::ClearRequests();
        EXPECT_EQ(SetFormat(c.header, c.size), c.result);
        EXPECT_EQ(Info()->format.dwFormatType, c.type);
        // An accepted format is sent to the device exactly once, and a refused one must be turned
        // away before anything is sent.
        EXPECT_EQ(RequestsOf(kConfigFormat).size(), c.result == DV_ERR_OK ? 1u : 0u);
    }
}

TEST_F(MessagesTest, PalettesAndTheTranslateTable) {
    DWORD size = 0;
    EXPECT_EQ(
        Configure(videoIn_, DVM_PALETTE, VIDEO_CONFIGURE_QUERYSIZE, nullptr, 0, nullptr, 0, &size),
        LRESULT{DV_ERR_OK});
    // A LOGPALETTE begins with two 16-bit words, the version and the entry count, and each entry
    // takes 4 bytes: 4 + 64 x 4 = 260.
    EXPECT_EQ(size, 260u) << "64 grey entries after the first open";
    std::vector<BYTE> buffer(260);
    // LOGPALETTE declares a single entry, so the other 63 lie past the end of the type. The byte
    // buffer gives them room.
    auto* palette = reinterpret_cast<LOGPALETTE*>(buffer.data());
    EXPECT_EQ(Configure(videoIn_, DVM_PALETTE, VIDEO_CONFIGURE_GET, palette, 259),
              LRESULT{DV_ERR_SIZEFIELD});
    EXPECT_EQ(Configure(videoIn_, DVM_PALETTE, VIDEO_CONFIGURE_GET, palette, 260),
              LRESULT{DV_ERR_OK});
    EXPECT_EQ(palette->palVersion, 0x300);
    EXPECT_EQ(palette->palNumEntries, 64);
    // The greys are spread over the whole range: entry i is i x 255 / 63, rounded down. Plain
    // steps of 4 would also give 4 for entry 1 but would end at 63 x 4 = 252.
    EXPECT_EQ(palette->palPalEntry[63].peRed, 255);
    EXPECT_EQ(palette->palPalEntry[1].peGreen, 4) << "255 / 63";
    EXPECT_EQ(Info()->format.lpTable, 0u);

    // Red, green, blue and black: each 15-bit colour's entry is the nearest of the four.
    struct {
        // LOGPALETTE brings the first entry with it and the array adds three, so the record is 4 +
        // 4 x 4 = 20 bytes and its entries lie one after the other, as the driver reads them.
        LOGPALETTE header;
        PALETTEENTRY more[3];
    } four{{0x300, 4, {{255, 0, 0, 0}}}, {{0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 0}}};
    EXPECT_EQ(Configure(videoIn_, DVM_PALETTE, VIDEO_CONFIGURE_SET, nullptr, 0),
              LRESULT{DV_ERR_PARAM1});
    EXPECT_EQ(Configure(videoIn_, DVM_PALETTE, VIDEO_CONFIGURE_SET, &four, sizeof four),
              LRESULT{DV_ERR_OK});
    // This has to stop the test when it fails, because the table is read through this address
    // below.
    ASSERT_NE(Info()->format.lpTable, 0u);
    // One byte for each 15-bit colour: 32 x 32 x 32 = 0x8000. The byte is the index of a palette
    // entry.
    EXPECT_EQ(Info()->format.dwTableSize, 0x8000u);
    // The format record holds the address as an integer, which is widened to pointer size before
    // the cast.
    const auto* table = reinterpret_cast<const BYTE*>(std::uintptr_t{Info()->format.lpTable});
    // Each component drops its low three bits; red then counts in steps of 1024, green in steps of
    // 32 and blue in ones. For (0, 200, 40) that is 0 + 25 x 32 + 5 = 805. The pointer is fetched
    // once, so the later checks hold only while new palettes rewrite this table in place.
    auto at = [&](int r, int g, int b) { return table[(r / 8) * 1024 + (g / 8) * 32 + b / 8]; };
    EXPECT_EQ(at(248, 0, 0), 0);
    EXPECT_EQ(at(0, 200, 40), 1);
    // This is the closest call of the five. By squared distance blue is 16² + 16² + 95² = 9537
    // away and black 16² + 16² + 160² = 26112, so entry 2 wins over entry 3.
    EXPECT_EQ(at(16, 16, 160), 2);
    EXPECT_EQ(at(40, 40, 40), 3);
    EXPECT_EQ(at(0, 0, 0), 3);
    const auto sent = RequestsOf(kConfigFormat);
    // The log has not been cleared since SetUp, so a count of one also shows that the size query,
    // the reads and the refused null palette sent no format.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(InputAs<kvx::VC_FormatConfig>(sent[0]).lpTable, Info()->format.lpTable);

    // A table given as it stands: 0x7FFF bytes are refused and change nothing.
    std::vector<BYTE> given(0x8000, 0x5A);
    EXPECT_EQ(Configure(videoIn_, DVM_PALETTERGB555, VIDEO_CONFIGURE_SET, &four, sizeof four,
                        given.data(), 0x7FFF),
              LRESULT{DV_ERR_PARAM2});
    EXPECT_EQ(at(40, 40, 40), 3);
    // A full size without a table is refused with the same code as a short table, since the table
    // is the message's second parameter.
    EXPECT_EQ(Configure(videoIn_, DVM_PALETTERGB555, VIDEO_CONFIGURE_SET, &four, sizeof four,
                        nullptr, 0x8000),
              LRESULT{DV_ERR_PARAM2});
    EXPECT_EQ(Configure(videoIn_, DVM_PALETTERGB555, VIDEO_CONFIGURE_SET, &four, sizeof four,
                        given.data(), 0x8000),
              LRESULT{DV_ERR_OK});
    // The given bytes are all 0x5A, an index far beyond the four palette entries. They are stored
    // as they came and are not checked against the palette.
    EXPECT_EQ(at(40, 40, 40), 0x5A);
    // This message can be used to set but not to read back; the plain palette message is the one
    // that answers a read.
    EXPECT_EQ(Configure(videoIn_, DVM_PALETTERGB555, VIDEO_CONFIGURE_GET, &four, sizeof four),
              LRESULT{DV_ERR_NOTSUPPORTED});
}

TEST_F(MessagesTest, ConfigurationMessagesBelongToVideoIn) {
    for (HDRVR other : {externalIn_, externalOut_}) {
        DWORD size = 0;
        EXPECT_EQ(
            Configure(other, DVM_FORMAT, VIDEO_CONFIGURE_QUERYSIZE, nullptr, 0, nullptr, 0, &size),
            LRESULT{DV_ERR_NOTSUPPORTED});
        EXPECT_EQ(Configure(other, DVM_PALETTE, VIDEO_CONFIGURE_QUERYSIZE, nullptr, 0),
                  LRESULT{DV_ERR_NOTSUPPORTED});
    }
    // A query asks whether the set is supported and does not carry one out, so it succeeds
    // although it brings no header.
    EXPECT_EQ(
        Configure(videoIn_, DVM_FORMAT, VIDEO_CONFIGURE_SET | VIDEO_CONFIGURE_QUERY, nullptr, 0),
        LRESULT{DV_ERR_OK});
    // The set bit is present here, but together with a bit that has no meaning for a format. A
    // test of single bits would take this for an ordinary set.
    EXPECT_EQ(
        Configure(videoIn_, DVM_FORMAT, VIDEO_CONFIGURE_SET | VIDEO_CONFIGURE_MIN, nullptr, 0),
        LRESULT{DV_ERR_NOTSUPPORTED})
        << "flags compared as a whole";
}

// The rectangles by channel, rectangle and flags; the nominal, minimum and maximum sizes on a
// 525-line standard (this fixture's default).
TEST_F(MessagesTest, RectanglesByChannelAndFlags) {
    struct Case {
        const char* name;
        int channel; // 0 external in, 1 external out, 2 video in
        UINT message;
        DWORD flags;
        LRESULT result;
        RECTL expected; // when the answer is a rectangle
    };
    // An origin other than zero tells the current rectangle from the nominal one, which starts at
    // 0, 0. It also shows that right and bottom carry the width and height: the current answer is
    // 320 and 240, not 324 and 246.
    CaptureLeft(Info()->format) = 4;
    CaptureTop(Info()->format) = 6;
    const RECTL none{-1, -1, -1, -1};
    // In the flags 0x1000 is set, 0x2000 get and 0x8000 query, while 0x10, 0x20, 0x40 and 0x80
    // choose the current, nominal, minimum and maximum rectangle. So 0x9000 is the query of a set
    // and 0xA000 that of a get. The external out destination is empty because none has been set
    // yet.
    const Case cases[] = {
        {"in, destination, current", 0, DVM_DST_RECT, 0x2010, 0, {4, 6, 320, 240}},
        {"in, destination, nominal", 0, DVM_DST_RECT, 0x2020, 0, {0, 0, 320, 240}},
        {"in, destination, minimum", 0, DVM_DST_RECT, 0x2040, 0, {0, 0, 48, 36}},
        {"in, destination, maximum", 0, DVM_DST_RECT, 0x2080, 0, {0, 0, 640, 480}},
        {"in, destination, query", 0, DVM_DST_RECT, 0x9000, 0, none},
        {"in, destination, get", 0, DVM_DST_RECT, 0x2000, DV_ERR_NOTSUPPORTED, none},
        {"in, source", 0, DVM_SRC_RECT, 0x2010, DV_ERR_NOTSUPPORTED, none},
        {"out, destination, current", 1, DVM_DST_RECT, 0x2010, 0, {0, 0, 0, 0}},
        {"out, source, current", 1, DVM_SRC_RECT, 0x2010, 0, {0, 0, 320, 240}},
        {"out, source, nominal", 1, DVM_SRC_RECT, 0x2020, DV_ERR_NOTSUPPORTED, none},
        {"video in, source, current", 2, DVM_SRC_RECT, 0x2010, 0, {4, 6, 320, 240}},
        {"video in, source, maximum", 2, DVM_SRC_RECT, 0x2080, 0, {0, 0, 640, 480}},
        {"video in, source, query of a get", 2, DVM_SRC_RECT, 0xA000, 0, none},
        {"video in, source, query of a set", 2, DVM_SRC_RECT, 0x9000, DV_ERR_NOTSUPPORTED, none},
        {"video in, source, set", 2, DVM_SRC_RECT, 0x1000, DV_ERR_NOTSUPPORTED, none},
        {"video in, destination", 2, DVM_DST_RECT, 0x2010, DV_ERR_NOTSUPPORTED, none},
    };
    const HDRVR channels[] = {externalIn_, externalOut_, videoIn_};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No rectangle in the table has -1 as a corner, so a refused message or a query that
        // writes to the buffer shows up against the expected values.
        RECTL r = none;
        EXPECT_EQ(Send(channels[c.channel], c.message, &r, c.flags), c.result);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
    EXPECT_EQ(Send(videoIn_, DVM_SRC_RECT, 0, 0x2010), LRESULT{DV_ERR_PARAM1});

    // On a 625-line standard the sizes are the larger system's.
    Info()->b625Lines = 8;
    // The flag is changed in the record while the channels stay open, so the sizes must be worked
    // out from it at each message and not once at the open. The nominal size is half the maximum:
    // 768 x 576 gives 384 x 288.
    const struct {
        DWORD flags;
        LONG right, bottom;
    } sizes625[] = {{0x2020, 384, 288}, {0x2040, 60, 45}, {0x2080, 768, 576}};
    for (const auto& c : sizes625) {
        RECTL r{};
        EXPECT_EQ(Send(externalIn_, DVM_DST_RECT, &r, c.flags), 0);
        EXPECT_EQ((std::array{r.left, r.top, r.right, r.bottom}),
                  (std::array{0, 0, c.right, c.bottom}));
    }
}

TEST_F(MessagesTest, RectanglesThatAreSet) {
    // External in: the capture window as it stands, nothing sent.
    RECTL window{8, 10, 160, 120};
    EXPECT_EQ(Send(externalIn_, DVM_DST_RECT, &window, VIDEO_CONFIGURE_SET), 0);
    EXPECT_EQ(CaptureLeft(Info()->format), 8u);
    EXPECT_EQ(CaptureTop(Info()->format), 10u);
    EXPECT_EQ(Info()->format.dwWidth, 160u);
    EXPECT_TRUE(RecordingDevice::Codes().empty());
    // The frame is put back to 320 x 240 because the next message cuts its rectangle to it; with
    // the window just set, the right edge would come out as 160.
    Info()->format.dwWidth = 320;
    Info()->format.dwHeight = 240;

    // External out: the source is cut to the frame before it is sent and kept.
    RECTL source{0, 0, 1000, 200};
    EXPECT_EQ(Send(externalOut_, DVM_SRC_RECT, &source, VIDEO_CONFIGURE_SET), 0);
    auto offsets = RequestsOf(kvx::IOCTL_VC_SET_OVERLAY_OFFSET);
    ASSERT_EQ(offsets.size(), 1u);
    // The right edge of 1000 is cut to the frame's 320, while the bottom of 200 lies within its
    // 240 lines and stays.
    EXPECT_EQ(InputAs<kvx::VC_OverlayRect>(offsets[0]).right, 320);
    EXPECT_EQ(InputAs<kvx::VC_OverlayRect>(offsets[0]).bottom, 200);
    EXPECT_EQ(Info()->rcOverlaySource.right, 320);

    RECTL dest{100, 50, 420, 290};
    EXPECT_EQ(Send(externalOut_, DVM_DST_RECT, &dest, VIDEO_CONFIGURE_SET), 0);
    auto rects = RequestsOf(kvx::IOCTL_VC_SET_OVERLAY_RECTS);
    ASSERT_EQ(rects.size(), 1u);
    // A 4-byte count followed by one rectangle of 16 bytes.
    ASSERT_EQ(rects[0].input.size(), 20u);
    EXPECT_EQ(InputAs<kvx::VC_OverlayRects>(rects[0]).dwCount, 1u);
    EXPECT_EQ(InputAs<kvx::VC_OverlayRects>(rects[0]).rects[0].right, 420);
    EXPECT_EQ(Info()->rcOverlayDest.left, 100);

    // A refused request keeps the rectangle it had.
    Answer({kvx::IOCTL_VC_SET_OVERLAY_RECTS, kvx::IOCTL_VC_SET_OVERLAY_OFFSET});
    // From here on the device refuses both requests. This rectangle differs from the stored ones
    // in the fields checked below: if it were stored before the request had succeeded, left would
    // be 0 and right would be 10.
    RECTL other{0, 0, 10, 10};
    EXPECT_EQ(Send(externalOut_, DVM_DST_RECT, &other, VIDEO_CONFIGURE_SET),
              LRESULT{DV_ERR_NONSPECIFIC});
    EXPECT_EQ(Send(externalOut_, DVM_SRC_RECT, &other, VIDEO_CONFIGURE_SET),
              LRESULT{DV_ERR_NONSPECIFIC});
    EXPECT_EQ(Info()->rcOverlayDest.left, 100);
    EXPECT_EQ(Info()->rcOverlaySource.right, 320);
}

TEST_F(MessagesTest, TheSettingsFile) {
    // The file is longer than the 92 bytes of the saved records, and its filling shows which bytes
    // a save has left alone.
    plat::win32::PutFile("C:\\capture\\settings.bin", std::vector<BYTE>(100, 0xCC));
    // The messages below pass bare file names, which are found through the current directory.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\capture"));
    EXPECT_EQ(Send(videoIn_, DVM_CONFIGURESTORAGE, "settings.bin", 0), LRESULT{DV_ERR_FLAGS});

    // Missing files: nothing read, nothing created.
    const kvx::VC_FormatConfig before = Info()->format;
    // A missing file is no error to the caller in either direction, so the unchanged record and
    // the absent file are the evidence that nothing was done.
    EXPECT_EQ(Send(videoIn_, DVM_CONFIGURESTORAGE, "missing.bin", VIDEO_CONFIGURE_GET), 0);
    EXPECT_EQ(std::memcmp(&before, &Info()->format, sizeof before), 0);
    EXPECT_EQ(Send(videoIn_, DVM_CONFIGURESTORAGE, "missing.bin", VIDEO_CONFIGURE_SET), 0);
    std::vector<BYTE> file;
    EXPECT_FALSE(plat::win32::ReadStoredFile("C:\\capture\\missing.bin", &file));

    // Saving into an existing file: the three records from its start.
    EXPECT_EQ(Send(videoIn_, DVM_CONFIGURESTORAGE, "settings.bin", VIDEO_CONFIGURE_SET), 0);
    ASSERT_TRUE(plat::win32::ReadStoredFile("C:\\capture\\settings.bin", &file));
    ASSERT_EQ(file.size(), 100u) << "not emptied";
    // The format takes 36 bytes, the source 24 and the display settings 32, together 92. Byte 92
    // is therefore the first one a save must not touch.
    EXPECT_EQ(std::memcmp(file.data(), &Info()->format, 36), 0);
    EXPECT_EQ(std::memcmp(file.data() + 36, &Info()->source, 24), 0);
    EXPECT_EQ(std::memcmp(file.data() + 60, &Info()->display, 32), 0);
    EXPECT_EQ(file[92], 0xCC);

    // Loading a file whose words are foreign: the table words and the size words stay.
    std::vector<DWORD> words(23, 0xFFFF);
    // The file is filled as 32-bit words: 0 to 8 are the format, 9 to 14 the source and 15 to 22
    // the display settings. Word 11 is thus the third of the source record and word 18 the fourth
    // of the display record.
    words[2] = 160;  // width
    words[11] = 2;   // the video standard
    words[18] = 100; // contrast
    plat::win32::PutFile("C:\\capture\\foreign.bin",
                         std::vector<BYTE>(reinterpret_cast<BYTE*>(words.data()),
                                           reinterpret_cast<BYTE*>(words.data() + 23)));
    // Cleared so that a table address taken from the file would show as 0xFFFF. An address saved
    // in a file means nothing to the process that loads it.
    Info()->format.lpTable = 0;
    EXPECT_EQ(Send(videoIn_, DVM_CONFIGURESTORAGE, "foreign.bin", VIDEO_CONFIGURE_GET), 0);
    EXPECT_EQ(Info()->format.dwWidth, 160u);
    EXPECT_EQ(Info()->source.dwVideoStandard, 2u);
    EXPECT_EQ(Info()->display.dwContrast, 100u);
    EXPECT_EQ(Info()->format.lpTable, 0u);
    EXPECT_EQ(Info()->format.dwTableSize, 0u);
    // The size words in the file were 0xFFFF, so these values prove that each record keeps its own
    // size through a load.
    EXPECT_EQ(Info()->format.dwSize, 36u);
    EXPECT_EQ(Info()->source.dwSize, 24u);
    EXPECT_EQ(Info()->display.dwSize, 32u);
    EXPECT_TRUE(RecordingDevice::Codes().empty()) << "loaded records are not sent here";

    // A file cut short: the records it holds whole are loaded, the rest stay as they were.
    words[2] = 240;
    // The short file has 50 bytes: the whole format of 36 and 14 of the source's 24. The standard
    // at bytes 44 to 47 is present in the file, yet it must stay 2, since a record is taken whole
    // or not at all.
    words[11] = 1;
    plat::win32::PutFile("C:\\capture\\short.bin",
                         std::vector<BYTE>(reinterpret_cast<BYTE*>(words.data()),
                                           reinterpret_cast<BYTE*>(words.data()) + 50));
    EXPECT_EQ(Send(videoIn_, DVM_CONFIGURESTORAGE, "short.bin", VIDEO_CONFIGURE_GET), 0);
    EXPECT_EQ(Info()->format.dwWidth, 240u);
    EXPECT_EQ(Info()->source.dwVideoStandard, 2u) << "the source record was not whole";
    EXPECT_EQ(Info()->display.dwContrast, 100u);
}

TEST_F(MessagesTest, ChannelCapabilities) {
    struct Case {
        HDRVR channel;
        CHANNEL_CAPS caps;
    };
    const Case cases[] = {
        {externalIn_, {0xE, 2, 1, 4, 2, 2, 1, 2, 1}},
        {externalOut_, {0xF, 2, 1, 4, 2, 1, 1, 1, 1}},
        {videoIn_, {0, 2, 1, 2, 1, 2, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        CHANNEL_CAPS caps{};
        // The filling makes even a partial write visible when the refused calls are compared with
        // the untouched copy.
        std::memset(&caps, 0xEE, sizeof caps);
        CHANNEL_CAPS untouched{};
        std::memset(&untouched, 0xEE, sizeof untouched);
        // A record smaller than the capabilities (36 bytes) is not written at all.
        for (LPARAM size : {LPARAM{0}, LPARAM{sizeof caps - 1}}) {
            EXPECT_EQ(Send(c.channel, DVM_GET_CHANNEL_CAPS, &caps, size), LRESULT{DV_ERR_PARAM2})
                << size;
            EXPECT_EQ(std::memcmp(&caps, &untouched, sizeof caps), 0) << size;
        }
        EXPECT_EQ(Send(c.channel, DVM_GET_CHANNEL_CAPS, &caps, sizeof caps), 0);
        // The record is compared as raw bytes, which works because it is nine 32-bit values with
        // no gaps between them.
        EXPECT_EQ(std::memcmp(&caps, &c.caps, sizeof caps), 0);
    }
}

TEST_F(MessagesTest, UpdatesPaintTheKeyAndCountTheRestartDown) {
    // A popup without a border has its client area at the window's own origin. The destination in
    // screen coordinates, 150, 100 to 250, 180, is therefore 50, 50 to 150, 130 in the window.
    HWND window = CreateWindowExA(0, WC_STATICA, "capture", WS_POPUP | WS_VISIBLE, 100, 50, 400,
                                  300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    HDC dc = GetDC(window);
    RECTL dest{150, 100, 250, 180}; // screen coordinates
    ASSERT_EQ(Send(externalOut_, DVM_DST_RECT, &dest, VIDEO_CONFIGURE_SET), 0);
    // Taking the format arms the countdown and starts the video once, which is why the starts are
    // counted from a base taken after it.
    ASSERT_EQ(SetFormat(Header(320, 240, 16, kYuy2)), 0);
    ASSERT_EQ(Info()->bRestartCountdown, 2);
    // Updates belong to external out. This refused one must not use up a step of the countdown, or
    // the first update in the loop would already start the video.
    EXPECT_EQ(Send(videoIn_, DVM_UPDATE, window, reinterpret_cast<LPARAM>(dc)),
              LRESULT{DV_ERR_NOTSUPPORTED});

    const std::size_t startsBefore = Starts();
    // The count goes from 2 to 1 without a start, from 1 to 0 with one, and then rests at 0, so a
    // third update only paints.
    const std::size_t expectedStarts[] = {0, 1, 1};
    for (std::size_t update = 0; update < 3; ++update) {
        SCOPED_TRACE(testing::Message() << "update " << update + 1);
        EXPECT_EQ(Send(externalOut_, DVM_UPDATE, window, reinterpret_cast<LPARAM>(dc)), 0);
        EXPECT_EQ(Starts() - startsBefore, expectedStarts[update]);
        EXPECT_EQ(GetPixel(dc, 50, 50), RGB(255, 0, 255)) << "the key in window coordinates";
        // The last painted pixel is 149, 129 and 150, 130 is already outside: right and bottom are
        // exclusive.
        EXPECT_EQ(GetPixel(dc, 149, 129), RGB(255, 0, 255));
        EXPECT_NE(GetPixel(dc, 150, 130), RGB(255, 0, 255));
        EXPECT_NE(GetPixel(dc, 49, 49), RGB(255, 0, 255));
    }
    EXPECT_EQ(Info()->bRestartCountdown, 0);
    EXPECT_NE(Info()->hKeyBrush, nullptr);
    ReleaseDC(window, dc);
    DestroyWindow(window);
}

TEST_F(MessagesTest, TheStreamOfVideoIn) {
    for (HDRVR channel : {externalIn_, externalOut_, videoIn_}) {
        EXPECT_EQ(Send(channel, DVM_STREAM_PREPAREHEADER), LRESULT{DV_ERR_NOTSUPPORTED});
        EXPECT_EQ(Send(channel, DVM_STREAM_UNPREPAREHEADER), LRESULT{DV_ERR_NOTSUPPORTED});
    }
    EXPECT_EQ(Send(externalIn_, DVM_STREAM_ADDBUFFER), LRESULT{DV_ERR_NOTSUPPORTED});

    // The period is in microseconds, so 33333 is about 30 frames a second. The callback, its
    // instance value and the handle 0x4D0 are made up so that each can be recognised in the stored
    // callback record.
    VIDEO_STREAM_INIT_PARMS init{33333, reinterpret_cast<DWORD_PTR>(&Callback), 0x1234,
                                 CALLBACK_FUNCTION, 0x4D0};
    EXPECT_EQ(Send(videoIn_, DVM_STREAM_INIT, &init), 0);
    EXPECT_EQ(Info()->streamCallback.dwCallback, init.dwCallback);
    EXPECT_EQ(Info()->streamCallback.dwFlags, CALLBACK_FUNCTION);
    EXPECT_EQ(Info()->streamCallback.hDriver, reinterpret_cast<HDRVR>(0x4D0));
    EXPECT_EQ(Info()->streamCallback.dwInstance, 0x1234u);
    // The stream stays open until DVM_STREAM_FINI; a second start before that is refused even with
    // valid parameters.
    EXPECT_EQ(Send(videoIn_, DVM_STREAM_INIT, &init), LRESULT{DV_ERR_NONSPECIFIC})
        << "one stream at a time";

    MMTIME time{};
    EXPECT_EQ(Send(videoIn_, DVM_STREAM_GETPOSITION, &time, 16), LRESULT{DV_ERR_NOTSUPPORTED});
    EXPECT_EQ(Send(videoIn_, DVM_STREAM_GETPOSITION, &time, sizeof time), 0);
    EXPECT_EQ(time.wType, TIME_MS);
    EXPECT_EQ(time.u.ms, 12345u);

    EXPECT_EQ(Send(videoIn_, DVM_STREAM_START), 0);
    // The wait for skipped frames may not have reached the device yet when the start message
    // returns, so the test waits until it is pending before asking for errors.
    ASSERT_TRUE(WaitUntil([] { return PendingIndex(kvx::IOCTL_VC_WAIT_ERROR) >= 0; }));
    // Values that are not valid answers show that both words are written even when there is
    // nothing to report.
    DWORD error = 0xDEAD, skipped = 0xDEAD;
    EXPECT_EQ(Send(videoIn_, DVM_STREAM_GETERROR, &error, reinterpret_cast<LPARAM>(&skipped)), 0);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(skipped, 0u);
    ASSERT_TRUE(CompletePending(kvx::IOCTL_VC_WAIT_ERROR, 0, STATUS_SUCCESS, 3));
    // Once the next wait is pending the finished one has been dealt with. Asking for the error
    // without this pause could still read the old count.
    ASSERT_TRUE(WaitUntil([] { return PendingIndex(kvx::IOCTL_VC_WAIT_ERROR) >= 0; }));
    EXPECT_EQ(Send(videoIn_, DVM_STREAM_GETERROR, &error, reinterpret_cast<LPARAM>(&skipped)), 0);
    EXPECT_EQ(error, DV_ERR_NO_BUFFERS);
    EXPECT_EQ(skipped, 3u);
    // Both pointers are null here, so each must be tested before it is written.
    EXPECT_EQ(Send(videoIn_, DVM_STREAM_GETERROR), 0) << "both words are optional";

    EXPECT_EQ(Send(videoIn_, DVM_STREAM_STOP), 0);
    EXPECT_EQ(Send(videoIn_, DVM_STREAM_RESET), 0);
    EXPECT_EQ(Send(videoIn_, DVM_STREAM_FINI), 0);
    EXPECT_EQ(Send(videoIn_, DVM_STREAM_FINI), LRESULT{DV_ERR_NONSPECIFIC}) << "no stream";
    // The stream has been closed by now, so the refusal comes from the missing parameters and not
    // from a stream that is still open.
    EXPECT_EQ(Send(videoIn_, DVM_STREAM_INIT), LRESULT{DV_ERR_PARAM1});
}

TEST_F(MessagesTest, ExternalInTurnsTheCaptureOnAndOff) {
    EXPECT_EQ(Send(externalIn_, DVM_STREAM_INIT), 0);
    // The whole list is compared, so the order counts: capture on, then the port, then the bus
    // master. Unlike video in, this channel needs no parameters for its start.
    EXPECT_EQ(RecordingDevice::Codes(), (std::vector<ULONG>{kvx::IOCTL_VC_CAPTURE_ON, kUpdatePort,
                                                            kvx::IOCTL_VC_BUS_MASTER}));
    RecordingDevice::ClearRequests();
    EXPECT_EQ(Send(externalIn_, DVM_STREAM_FINI), 0);
    EXPECT_EQ(RecordingDevice::Codes(),
              (std::vector<ULONG>{kvx::IOCTL_VC_CAPTURE_OFF, kUpdatePort}));
    EXPECT_EQ(InputAs<kvx::VC_VideoPortUpdate>(RequestsOf(kUpdatePort)[0]).dwCommand,
              kvx::kPortStop);
}

// A single frame's header is read and written whole: a missing or short one is refused before
// any request reaches the device.
TEST_F(MessagesTest, AFrameNeedsAWholeHeader) {
    ::VIDEOHDR header{};
    RecordingDevice::ClearRequests();
    EXPECT_EQ(Send(videoIn_, DVM_FRAME, &header, sizeof header - 1), LRESULT{DV_ERR_PARAM2});
    EXPECT_EQ(Send(videoIn_, DVM_FRAME, LPARAM{0}, sizeof header), LRESULT{DV_ERR_PARAM1});
    // No stream has been opened in this test, yet the answer names the header's size, so the size
    // is what gets reported first.
    EXPECT_EQ(Send(videoIn_, DVM_STREAM_ADDBUFFER, &header, sizeof header - 1),
              LRESULT{DV_ERR_PARAM2});
    EXPECT_TRUE(RecordingDevice::Codes().empty());
    EXPECT_EQ(header.dwFlags & VHDR_DONE, 0u);
    EXPECT_EQ(Send(videoIn_, DVM_FRAME, &header, sizeof header), 0);
    EXPECT_EQ(RequestsOf(kvx::IOCTL_VC_FRAME).size(), 1u);
}

// The overlay surfaces the capture writes into: a single frame is captured into them; once
// DirectDraw has lost them, the frame rebuilds them instead (and captures nothing).
TEST_F(MessagesTest, AFrameRebuildsLostSurfaces) {
    ::VIDEOHDR header{};
    EXPECT_EQ(Send(videoIn_, DVM_FRAME, &header, sizeof header), 0);
    EXPECT_EQ(RequestsOf(kvx::IOCTL_VC_FRAME).size(), 1u);
    EXPECT_NE(header.dwFlags & VHDR_DONE, 0u);

    LoseSurfaces();
    // The flag and the log still hold the results of the first frame. Both are cleared so that
    // what follows belongs to the rebuild alone.
    RecordingDevice::ClearRequests();
    header.dwFlags = 0;
    // The message reports success although no picture was taken; the caller can tell from
    // VHDR_DONE, which stays clear.
    EXPECT_EQ(Send(videoIn_, DVM_FRAME, &header, sizeof header), 0);
    EXPECT_TRUE(RequestsOf(kvx::IOCTL_VC_FRAME).empty()) << "no frame this time";
    EXPECT_EQ(header.dwFlags & VHDR_DONE, 0u);
    EXPECT_NE(Info()->overlaySurface, nullptr);
    EXPECT_EQ(Info()->overlaySurface->IsLost(), DD_OK) << "made again";
    EXPECT_NE(Info()->dwSurfaceAddress1, 0u);
    const auto updates = RequestsOf(kUpdatePort);
    ASSERT_EQ(updates.size(), 2u) << "stopped, then started on the new surfaces";
    // The port is stopped before the new surfaces are made, so the device does not go on writing
    // to the addresses of the lost ones. The start then carries the new address.
    EXPECT_EQ(InputAs<kvx::VC_VideoPortUpdate>(updates[0]).dwCommand, kvx::kPortStop);
    EXPECT_EQ(InputAs<kvx::VC_VideoPortUpdate>(updates[1]).dwSurface1, Info()->dwSurfaceAddress1);
    EXPECT_TRUE(plat::win32::MessageBoxes().empty());
    RecordingDevice::ClearRequests();
    // With the surfaces in place again the next frame is captured as usual, so a rebuild costs one
    // frame.
    EXPECT_EQ(Send(videoIn_, DVM_FRAME, &header, sizeof header), 0);
    EXPECT_EQ(RequestsOf(kvx::IOCTL_VC_FRAME).size(), 1u);
}

// A rebuild that cannot make the overlay at any size shows the one message box, leaves the video
// stopped and fails the message; the process goes on, and a later rebuild that succeeds makes
// the box possible again.
TEST_F(MessagesTest, AFailedRebuildFailsTheMessageAndShowsOneBox) {
    // The surfaces are lost first because a frame makes new ones only when the old are gone. The
    // 1000 failures far exceed the five sizes a rebuild can try, so they last through all the
    // messages up to the reset to 0.
    LoseSurfaces();
    plat::ddraw::FailSurfaceCreations(1000);
    ::VIDEOHDR header{};
    EXPECT_EQ(Send(videoIn_, DVM_FRAME, &header, sizeof header), LRESULT{DV_ERR_NONSPECIFIC});
    EXPECT_EQ(header.dwFlags & VHDR_DONE, 0u);
    EXPECT_TRUE(RequestsOf(kvx::IOCTL_VC_FRAME).empty());
    auto updates = RequestsOf(kUpdatePort);
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(InputAs<kvx::VC_VideoPortUpdate>(updates.back()).dwCommand, kvx::kPortStop)
        << "the video is left stopped";
    EXPECT_EQ(Info()->overlaySurface, nullptr);
    auto boxes = plat::win32::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, 0x200030u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].caption, "Video format or memory error");
    // The flag remembers that the box has been shown and holds back further ones until a rebuild
    // succeeds.
    EXPECT_TRUE(WarningBoxDisplayed);

    // Every message that needs the overlay fails the same way, without a second box.
    RECTL dest{0, 0, 320, 240};
    // Setting a destination needs no surface, so it still works. It gives the hiding below
    // something to clear.
    ASSERT_EQ(Send(externalOut_, DVM_DST_RECT, &dest, VIDEO_CONFIGURE_SET), 0);
    EXPECT_EQ(Send(externalOut_, DVM_STREAM_INIT), LRESULT{DV_ERR_NONSPECIFIC});
    EXPECT_EQ(Send(videoIn_, DVM_FRAME, &header, sizeof header), LRESULT{DV_ERR_NONSPECIFIC});
    EXPECT_EQ(SetFormat(Header(640, 480, 16, kYuy2)), LRESULT{DV_ERR_NONSPECIFIC});
    EXPECT_EQ(Send(externalOut_, DVM_STREAM_FINI), LRESULT{DV_ERR_NONSPECIFIC});
    EXPECT_EQ(Info()->rcOverlayDest.right, 0) << "hiding clears the destination even so";
    EXPECT_EQ(plat::win32::MessageBoxes().size(), 1u) << "one box per process";

    // With creations working again the next frame rebuilds the surfaces, and that success resets
    // the flag, so a later failure may show its box.
    plat::ddraw::FailSurfaceCreations(0);
    EXPECT_EQ(Send(videoIn_, DVM_FRAME, &header, sizeof header), 0);
    EXPECT_FALSE(WarningBoxDisplayed) << "a complete rebuild";
}

TEST_F(MessagesTest, TheOverlayIsShownAndHidden) {
    RECTL source{0, 0, 320, 240};
    RECTL dest{100, 50, 420, 290};
    ASSERT_EQ(Send(externalOut_, DVM_SRC_RECT, &source, VIDEO_CONFIGURE_SET), 0);
    ASSERT_EQ(Send(externalOut_, DVM_DST_RECT, &dest, VIDEO_CONFIGURE_SET), 0);
    // Set to 0 so that the 1 found after the show can only have come from the show itself. The
    // same is done before each later show whose countdown is checked.
    Info()->bRestartCountdown = 0;
    EXPECT_EQ(Send(externalOut_, DVM_STREAM_INIT), 0);
    EXPECT_EQ(Info()->bRestartCountdown, 1) << "the next update starts the video";
    EXPECT_EQ(Send(externalOut_, DVM_STREAM_FINI), 0);
    EXPECT_EQ(Info()->rcOverlayDest.right, 0);

    // Off the display nothing is shown, and that is no failure.
    RECTL left{-400, 0, -80, 240};
    // The right edge at -80 puts the whole rectangle left of the display. Hiding cleared the
    // previous destination, so a new one is needed before each show.
    ASSERT_EQ(Send(externalOut_, DVM_DST_RECT, &left, VIDEO_CONFIGURE_SET), 0);
    Info()->bRestartCountdown = 0;
    EXPECT_EQ(Send(externalOut_, DVM_STREAM_INIT), 0);
    EXPECT_EQ(Info()->bRestartCountdown, 0);

    // Surfaces lost under a shown overlay: made again and shown again, but the show fails.
    ASSERT_EQ(Send(externalOut_, DVM_DST_RECT, &dest, VIDEO_CONFIGURE_SET), 0);
    LoseSurfaces();
    // The failure code alone does not mean the overlay is gone. Here the surface exists again, the
    // countdown is armed and no box appears, unlike after a failed rebuild, which leaves the
    // surface null.
    EXPECT_EQ(Send(externalOut_, DVM_STREAM_INIT), LRESULT{DV_ERR_NONSPECIFIC});
    EXPECT_EQ(Info()->bRestartCountdown, 1);
    ASSERT_NE(Info()->overlaySurface, nullptr);
    EXPECT_EQ(Info()->overlaySurface->IsLost(), DD_OK);
    EXPECT_TRUE(plat::win32::MessageBoxes().empty());
}

} // namespace
} // namespace kvxtest
