// The TV Out page's screen-size steps against a TV-output object of the test's own, registered
// with COM in the server's place: it starts at a chosen pair of overscans and records what the
// page sets, so the walk through the step list can be followed pair by pair.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kvx/tvout.h"
#include "panel/resource_ids.h"
#include "tests/panel/panel_fixture.h"

namespace kvxtest {
namespace {

using kvx::TVOutOverscanStep;
using kvx::TVOutPosition;

// The 525-line step list the TV-output server gives at 640 x 480.
constexpr TVOutOverscanStep kSteps640x480Ntsc[] = {
    {13790, 13580}, {19530, 17700}, {16760, 14810}, {13790, 11520}, {15300, 17700}, {21500, 15640},
    {19530, 13580}, {20850, 14810}, {18860, 12760}, {20200, 13990}, {18170, 11930}, {17470, 11110},
    {16760, 10290}, {16030, 9470},  {15300, 8640},  {0, 0},
};

// A TV that is on, usable and positioned at (16760, 14810).
class RecordingTv final : public kvx::ITVOut {
public:
    // Hands out the object itself and counts the reference, so the page's handling of its pointers
    // can be checked at the end of the test.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == kvx::IID_ITVOut) {
            *ppv = static_cast<kvx::ITVOut*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Does not delete at 0, because the object is a member of the fixture. The count serves the
    // final check.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetCaps(kvx::TVOutCaps* caps) override {
        // The seven 16-bit words are copied as one block of 14 bytes to the start of wValue.
        const std::uint16_t words[7] = {1, 0, 8, 8, 3, 2, 8};
        std::memcpy(caps->wValue, words, sizeof words);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Enable(BOOL) override { return S_OK; }
    // The answer is a number and not a success code: 0 means that the TV is on. That is why the
    // test below can use the size buttons without clicking Enable.
    HRESULT STDMETHODCALLTYPE IsTVOff() override { return 0; }
    HRESULT STDMETHODCALLTYPE CheckAvailability() override { return 0; }
    HRESULT STDMETHODCALLTYPE SetVideoFormat(std::uint32_t) override { return S_OK; }
    // Always NTSC-M, to agree with the 525-line step list above and with the NTSC value that SetUp
    // stores.
    HRESULT STDMETHODCALLTYPE GetVideoFormat(std::uint32_t* format) override {
        *format = kvx::kTVFormatNtscM;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFlags(std::uint32_t, std::uint32_t) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetFlags(std::uint32_t* flags) override {
        *flags = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetColorControls(const kvx::TVOutColorControls*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetColorControls(kvx::TVOutColorControls*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetFilters(const kvx::TVOutFilters*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetFilters(kvx::TVOutFilters*) override { return S_OK; }
    // Gives out a pointer to the constant list itself, which lives as long as the program, so the
    // caller has nothing to free. The count is 16 and includes the closing pair of zeros, which
    // can be reached as a step.
    HRESULT STDMETHODCALLTYPE GetOverscanSteps(const TVOutOverscanStep** steps,
                                               std::uint16_t* count) override {
        *steps = kSteps640x480Ntsc;
        *count = static_cast<std::uint16_t>(std::size(kSteps640x480Ntsc));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumMode(std::uint16_t, TVOutPosition*) override { return S_FALSE; }
    // Calls without an overscan bit in the mask are accepted but not recorded, so moving the
    // picture does not lengthen the list. If either bit is set, both numbers are stored and logged
    // as one pair.
    HRESULT STDMETHODCALLTYPE SetPosition(const TVOutPosition* p) override {
        if (p->dwMask & (kvx::TVP_HORZOVERSCAN | kvx::TVP_VERTOVERSCAN)) {
            position.HorzOverscan = p->HorzOverscan;
            position.VertOverscan = p->VertOverscan;
            overscans.push_back({p->HorzOverscan, p->VertOverscan});
        }
        return S_OK;
    }
    // Returns the pair set last, so the next step starts from where the previous one ended.
    HRESULT STDMETHODCALLTYPE GetPosition(TVOutPosition* p) override {
        *p = position;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsTVBlocked() override { return 0; }

    ULONG refs = 0;
    // The last two numbers are the starting overscans, the third pair of the step list. Pairs with
    // a smaller width therefore stand both before and after it.
    TVOutPosition position{sizeof(TVOutPosition), 0, 640, 480, 50, 10, 100, 20, 16760, 14810};
    std::vector<std::pair<std::uint32_t, std::uint32_t>> overscans;
};

// The class-object function is a plain function without access to the fixture, so it finds the
// test's TV through this pointer. SetUp sets it and TearDown clears it; it must be set whenever
// CreateInstance can be called.
RecordingTv* g_tv = nullptr;

class RecordingFactory final : public IClassFactory {
public:
    // Adds no reference, which fits the fixed answers of AddRef and Release below: the factory is
    // a static object and is not destroyed by its callers.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        *ppv = riid == IID_IClassFactory || riid == IID_IUnknown ? this : nullptr;
        return *ppv != nullptr ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
        // Each creation gives the same TV object, so its position and its recorded steps carry
        // over from one request to the next.
        return g_tv->QueryInterface(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// Does not look at the class id, since the module made in SetUp is registered for a single class.
HRESULT STDAPICALLTYPE RecordingGetClassObject(REFCLSID, REFIID riid, LPVOID* ppv) {
    static RecordingFactory factory;
    return factory.QueryInterface(riid, ppv);
}

class TvStepsTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        // The step list above belongs to 640 x 480, so the board is started in that mode.
        Boot(640, 480);
        plat::ModuleImage image;
        image.exports = {
            {"DllGetClassObject", {1, reinterpret_cast<void*>(&RecordingGetClassObject)}}};
        plat::RegisterModuleImage(u"recordingtv.dll", std::move(image));
        // Leads the class id to the module registered just above. RegisterTvServer is not called
        // here, so requests for this class arrive at the recording object.
        SetText("Software\\Classes\\CLSID\\{9F1D2C60-5E48-4B3A-A7C2-6B0E8D4F1A25}\\InprocServer32",
                "", "recordingtv.dll");
        g_tv = &tv_;
        // A root with values and its default scheme, so nothing steps to the factory values.
        for (const std::string& key : {kTvRoot, kTvRoot + "\\00"}) {
            for (const char* name :
                 {"NTSC", "SVideo", "Composite", "Brightness", "Flicker", "Saturation"}) {
                SetDword(key, name, 1);
            }
            // The opposite of NTSC, which the loop sets to 1, so the root names one video
            // standard.
            SetDword(key, "PAL", 0);
            SetDword(key, "HPos", 50);
            SetDword(key, "VPos", 10);
        }
        SetText(kTvRoot + "\\00", "Name", "Default");
    }
    void TearDown() override {
        // Cleared before the base class takes its part down, so that no pointer to this test's
        // object is left for the next one.
        g_tv = nullptr;
        PanelTest::TearDown();
    }
    // Made anew with each test's fixture, so the reference count and the recorded pairs start
    // empty.
    RecordingTv tv_;
};

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

TEST_F(TvStepsTest, HorizontalUpWalksTheListToTheEnd) {
    OpenSheet([&](HWND sheet) {
        HWND page = ShowPage(sheet, "TV Out");
        ASSERT_NE(page, nullptr);
        HWND up = GetDlgItem(page, kvxpanel::IDC_TV_H_UP);
        ASSERT_TRUE(IsWindowEnabled(up));
        // Drops whatever the page set while it was opening, so the comparisons below see the
        // clicks alone.
        tv_.overscans.clear();
        // The first smaller width, and a smaller one exists further on: H. Up stays.
        ASSERT_TRUE(plat::ui::Click(up));
        EXPECT_EQ(tv_.overscans, (Pairs{{13790, 13580}}));
        EXPECT_TRUE(IsWindowEnabled(up));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kvxpanel::IDC_TV_H_DOWN)));
        // From width 13790 the fourth pair has the same width and does not count as smaller. The
        // closing pair of zeros is the one step left.
        ASSERT_TRUE(plat::ui::Click(up));
        EXPECT_EQ(tv_.overscans, (Pairs{{13790, 13580}, {0, 0}}));
        // The button is still enabled at the end of the list. It is disabled by the next click,
        // which finds no further pair.
        EXPECT_TRUE(IsWindowEnabled(up));
        // Nothing smaller is left: no change, and the button gives up.
        ASSERT_TRUE(plat::ui::Click(up));
        EXPECT_EQ(tv_.overscans.size(), 2u);
        EXPECT_FALSE(IsWindowEnabled(up));
        // The way back: H. Down takes the first wider pair.
        ASSERT_TRUE(plat::ui::ClickItem(page, kvxpanel::IDC_TV_H_DOWN));
        // The search runs from the top of the list, and its first pair is already wider than 0.
        // The way back therefore ends at (13790, 13580), not at the pair the walk began with.
        EXPECT_EQ(tv_.overscans.back(), (std::pair<std::uint32_t, std::uint32_t>{13790, 13580}));
    });
    // Checked after the sheet has closed and the page is gone. A count above 0 would mean a
    // reference that was not given back.
    EXPECT_EQ(tv_.refs, 0u) << "the page released its TV object";
}

} // namespace
} // namespace kvxtest
