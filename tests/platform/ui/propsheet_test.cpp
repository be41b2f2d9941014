// Property sheets of the stand-in: pages from PROPSHEETPAGE records with their reference parent,
// the notifications between sheet and page with the pages' answers, and the Apply button; and
// bitmap files read by LoadImage.
#include <cstring>
#include <vector>

#include "platform/loader/libloader.h"
#include "platform/ui/resources.h"
#include "platform/win32/files.h"
#include "tests/platform/ui/ui_fixture.h"

namespace kvxtest {
namespace {

using plat::ui::DialogItem;
using plat::ui::DialogTemplate;

// Runs property sheets from queued scripts of clicks and checks what the page procedure is told
// and how its answers steer the sheet. The fixture registers the dialog below as a resource of
// pages.dll and loads that module, which each page then names as its instance. PageProc logs every
// WM_NOTIFY code through g_log and answers from the same log, so a script can change an answer
// between two clicks. Sheet queues its script before it opens the sheet. The last test stands
// apart and builds a bitmap file byte by byte for LoadImage.
constexpr DialogItem kPageItems[] = {
    {10, WC_BUTTONA, BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP, 0, "Option", 0, 10, 10, 60, 10},
};
// Page asks for this template by the number 200, and PageProc knows the check box by the number
// 10, so the numbers have to change together.
constexpr DialogTemplate kDialogs[] = {
    {200, WS_CHILD, 0, "", "MS Sans Serif", 8, 0, 0, 200, 120, kPageItems},
};
constexpr plat::ui::ModuleResources kResources{kDialogs, {}, {}, {}};

// What the page's procedure saw, and what it answers.
struct PageLog {
    std::vector<UINT> notes;
    // TRUE refuses the cancel and FALSE lets the sheet close.
    LONG refuseCancel = FALSE;
    LONG applyAnswer = PSNRET_NOERROR;
};
// A dialog procedure gets no pointer to the fixture, so it reaches the log through this global,
// which is set only between SetUp and TearDown.
PageLog* g_log = nullptr;

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        g_log->notes.push_back(header->code);
        LONG answer = 0;
        if (header->code == PSN_QUERYCANCEL) {
            answer = g_log->refuseCancel;
        } else if (header->code == PSN_APPLY) {
            answer = g_log->applyAnswer;
        }
        // The return value of a dialog procedure only says that the message was handled. The sheet
        // reads the answer itself from DWL_MSGRESULT, so it must be stored before TRUE is
        // returned.
        SetWindowLongA(page, DWL_MSGRESULT, answer);
        return TRUE;
    }
    // A click on the check box counts as an edit: the page names itself to the sheet, which then
    // enables Apply.
    if (message == WM_COMMAND && LOWORD(wParam) == 10) {
        SendMessageA(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
        return TRUE;
    }
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

class PropSheetTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The image must be registered before LoadLibraryA can find it, and the resources go under
        // the same name.
        plat::RegisterModuleImage(u"pages.dll", plat::ModuleImage{});
        plat::ui::RegisterModuleResources(u"pages.dll", &kResources);
        module_ = LoadLibraryA("pages.dll");
        ASSERT_NE(module_, nullptr);
        g_log = &log_;
    }
    void TearDown() override {
        g_log = nullptr;
        FreeLibrary(module_);
        UiTest::TearDown();
    }
    HPROPSHEETPAGE Page(const char* title) {
        PROPSHEETPAGEA psp{};
        psp.dwSize = sizeof psp;
        psp.dwFlags = PSP_USETITLE | PSP_USEREFPARENT;
        psp.hInstance = module_;
        psp.pszTemplate = MAKEINTRESOURCEA(200);
        psp.pszTitle = title;
        psp.pfnDlgProc = &PageProc;
        // With PSP_USEREFPARENT the count goes up when a page is created and down when it is
        // destroyed, so refs_ is the number of live pages.
        psp.pcRefParent = &refs_;
        return CreatePropertySheetPageA(&psp);
    }
    INT_PTR Sheet(std::vector<HPROPSHEETPAGE> pages, plat::ui::ModalScript script) {
        PROPSHEETHEADERA header{};
        header.dwSize = sizeof header;
        header.pszCaption = "Sheet";
        header.nPages = static_cast<UINT>(pages.size());
        header.phpage = pages.data();
        // The script has to be waiting before the call below, which returns only once the sheet
        // has closed: 1 after OK and 0 after a cancel.
        plat::ui::PushModalScript(std::move(script));
        return PropertySheetA(&header);
    }
    HMODULE module_ = nullptr;
    UINT refs_ = 0;
    PageLog log_;
};

TEST_F(PropSheetTest, ReferenceParentCountsLivePages) {
    PROPSHEETPAGEA small{};
    small.dwSize = 36;
    EXPECT_EQ(CreatePropertySheetPageA(&small), nullptr) << "a record under 40 bytes";
    HPROPSHEETPAGE a = Page("A");
    HPROPSHEETPAGE b = Page("B");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(refs_, 2u);
    // This page never joins a sheet, so the test destroys it. Page a is handed over and goes with
    // its sheet.
    EXPECT_TRUE(DestroyPropertySheetPage(b));
    EXPECT_EQ(refs_, 1u);
    EXPECT_EQ(Sheet({a}, [](HWND sheet) { plat::ui::ClickItem(sheet, IDOK); }), 1);
    EXPECT_EQ(refs_, 0u) << "the sheet destroyed its page";
}

TEST_F(PropSheetTest, NotificationsAndTheirAnswers) {
    HPROPSHEETPAGE a = Page("A");
    HPROPSHEETPAGE b = Page("B");
    const INT_PTR result = Sheet({a, b}, [&](HWND sheet) {
        EXPECT_EQ(plat::ui::SheetTabs(sheet), (std::vector<std::string>{"A", "B"}));
        // Opening the sheet activates the first page only, so page B has added nothing to the
        // shared log.
        EXPECT_EQ(log_.notes, (std::vector<UINT>{PSN_SETACTIVE}));
        HWND apply = GetDlgItem(sheet, ID_APPLY_NOW);
        EXPECT_FALSE(IsWindowEnabled(apply));
        plat::ui::ClickItem(plat::ui::SheetPage(sheet, 0), 10);
        EXPECT_TRUE(IsWindowEnabled(apply)) << "PSM_CHANGED";
        log_.notes.clear();
        plat::ui::Click(apply);
        // The active page must first agree to lose the focus of the sheet, which the answer 0
        // does. PSN_APPLY follows, and PSNRET_NOERROR lets the sheet disable Apply again.
        EXPECT_EQ(log_.notes, (std::vector<UINT>{PSN_KILLACTIVE, PSN_APPLY}));
        EXPECT_FALSE(IsWindowEnabled(apply));
        // A page that refuses to be cancelled keeps the sheet open.
        log_.refuseCancel = TRUE;
        log_.notes.clear();
        plat::ui::ClickItem(sheet, IDCANCEL);
        EXPECT_EQ(log_.notes, (std::vector<UINT>{PSN_QUERYCANCEL}));
        EXPECT_TRUE(IsWindow(sheet));
        log_.refuseCancel = FALSE;
        plat::ui::ClickItem(sheet, IDCANCEL);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(log_.notes.back(), PSN_RESET);
    EXPECT_EQ(refs_, 0u);
}

TEST_F(PropSheetTest, BitmapFilesLoadAndBadOnesDoNot) {
    // A 2 x 2 file of 24 bits, bottom-up: the lower row blue, the upper row red.
    std::vector<BYTE> file(14 + 40 + 16, 0);
    // The size is 14 + 40 + 16 = 70 bytes. A row of two pixels takes 6 bytes and is padded to 8,
    // which gives 16 for both rows.
    const DWORD size = static_cast<DWORD>(file.size());
    file[0] = 'B';
    file[1] = 'M';
    std::memcpy(&file[2], &size, 4);
    // The pixels start right after the two headers, at 14 + 40.
    file[10] = 54;
    file[14] = 40;
    file[18] = 2;
    file[22] = 2;
    file[26] = 1;
    file[28] = 24;
    // Each pixel is stored as blue, green, red, and the first 8 bytes are the lower row, so
    // GetPixel finds red at y = 0 and blue at y = 1.
    const BYTE rows[16] = {0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0};
    std::memcpy(&file[54], rows, sizeof rows);
    plat::win32::PutFile("C:\\two.bmp", file);
    auto* bitmap = static_cast<HBITMAP>(
        LoadImageA(nullptr, "C:\\two.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0xFF, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0xFF));
    // A bitmap must be out of every device context before it is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);

    // Both headers survive, but only 6 of the 16 pixel bytes do.
    file.resize(60);
    plat::win32::PutFile("C:\\short.bmp", file);
    EXPECT_EQ(LoadImageA(nullptr, "C:\\short.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(LoadImageA(nullptr, "C:\\none.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

} // namespace
} // namespace kvxtest
