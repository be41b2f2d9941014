// Settings schemes: the list, the numbering of new schemes, the default scheme, the Save Scheme
// dialog and the delete confirmation, on a scheme class of one value and a page with a list.
#include <gtest/gtest.h>

#include "panel/module.h"
#include "panel/registry.h"
#include "panel/resource_ids.h"
#include "panel/schemes.h"
#include "platform/win32/messagebox.h"
#include "tests/panel/panel_fixture.h"

namespace kvxtest {
namespace {

// Exercises the panel's scheme list with a scheme that is a single number, so that `value` shows
// at once which scheme was loaded and the registry shows which was written. Scheme() plants
// numbered keys below this root, which has to be the place OneValueScheme names in SetRoot. The
// tests then fill, save, select or delete through the list code and compare both sides, the keys
// and the combo box of a real page. Dialogs and message boxes are answered by scripts and replies
// queued before the call that opens them.
const std::string kRoot = std::string(kPanelBase) + "\\Test";

// One REG_DWORD "Value"; its factory value is 42.
class OneValueScheme final : public kvxpanel::CSchemeList {
public:
    // The root is given relative to the panel's base key, and the control is the combo box that
    // SchemesTest finds on its page; both have to agree with the fixture.
    OneValueScheme() { SetRoot("\\Test", kvxpanel::IDC_TV_SCHEMES); }
    int SelectDefault() override { return 1; }
    int LoadValues(HKEY key) override {
        // A scheme without the value loads as 1.
        kvxpanel::ReadRegDword(key, &value, 1, "Value");
        return 1;
    }
    int SaveValues(HKEY key) override {
        kvxpanel::WriteRegDword(key, &value, "Value");
        return 1;
    }
    int Apply() override { return 1; }
    int LoadFactoryDefaults(HWND) override {
        // The list code stores this when it has to write scheme 00 itself, so 42 in the registry
        // means the default was created and not copied from the current value.
        value = 42;
        return 1;
    }
    // Starts at a number that is neither the read default 1 nor the factory value 42, so a value
    // that was never loaded can be recognised.
    DWORD value = 7;
};

// Leaves every message but the first to the dialog manager, so none of the TV Out page's own code
// runs and the list changes only through the calls a test makes.
INT_PTR CALLBACK PlainPage(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

class SchemesTest : public LoadedPanelTest {
protected:
    void SetUp() override {
        // Has to come first: the dialog below needs the loaded module's instance and the shell's
        // window_.
        LoadedPanelTest::SetUp();
        // The TV Out page's template, for its scheme list.
        page_ = CreateDialogParamA(kvxpanel::Module().instance,
                                   MAKEINTRESOURCEA(kvxpanel::IDD_TVOUT), window_, &PlainPage, 0);
        ASSERT_NE(page_, nullptr);
        // The page belongs to window_ and goes with it when LoadedPanelTest destroys that window,
        // so this class has no TearDown.
        list_ = GetDlgItem(page_, kvxpanel::IDC_TV_SCHEMES);
    }
    std::vector<std::string> Items() const {
        std::vector<std::string> items;
        const LRESULT count = SendMessageA(list_, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // CB_GETLBTEXT is not told the size of the buffer, so the names used in these tests
            // have to stay below 256 characters.
            char text[256] = {};
            SendMessageA(list_, CB_GETLBTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(text));
            items.emplace_back(text);
        }
        return items;
    }
    std::string Selected() const {
        const LRESULT at = SendMessageA(list_, CB_GETCURSEL, 0, 0);
        // No selection gets a text of its own, so it cannot be mistaken for a scheme with an empty
        // name.
        if (at == CB_ERR) {
            return "<none>";
        }
        char text[256] = {};
        SendMessageA(list_, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
        return text;
    }
    // `number` is the key's name, such as "00". A null name leaves the "Name" value out, which
    // makes the unreadable entry that ends a listing.
    void Scheme(const char* number, const char* name, DWORD value) {
        const std::string key = kRoot + "\\" + number;
        if (name != nullptr) {
            SetText(key, "Name", name);
        }
        SetDword(key, "Value", value);
    }

    HWND page_ = nullptr;
    HWND list_ = nullptr;
    OneValueScheme scheme_;
};

using Names = std::vector<std::string>;

TEST_F(SchemesTest, EmptyRootGetsTheDefaultScheme) {
    scheme_.FillSchemeList(page_);
    EXPECT_EQ(Items(), (Names{"Default"}));
    // Filling the list selects nothing; the delete test relies on this as well.
    EXPECT_EQ(Selected(), "<none>");
    EXPECT_EQ(Text(kRoot + "\\00", "Name"), "Default");
    EXPECT_EQ(Dword(kRoot + "\\00", "Value"), 42u);
}

TEST_F(SchemesTest, NewSchemesTakeTheNextNumber) {
    struct Case {
        std::vector<const char*> existing;
        const char* created;
    };
    // The new number is one past the last existing one and gaps are not filled: 00 and 05 give 06,
    // not 01. After 09 comes 10, so the number is written in decimal.
    const Case cases[] = {
        {{"00", "01", "02", "03", "04", "05", "06", "07", "08", "09"}, "10"},
        {{"00", "05"}, "06"},
        {{"00"}, "01"},
    };
    for (const Case& c : cases) {
        for (const char* n : c.existing) {
            // Scheme 00 has to be called "Default", since the list code rewrites it under any
            // other name.
            Scheme(n, n[1] == '0' && n[0] == '0' ? "Default" : n, 1);
        }
        scheme_.value = 5;
        scheme_.SaveScheme("evening", page_);
        EXPECT_EQ(Text(kRoot + "\\" + c.created, "Name"), "evening") << c.created;
        EXPECT_EQ(Dword(kRoot + "\\" + c.created, "Value"), 5u);
        EXPECT_EQ(Selected(), "evening");
        // The next case needs an empty root. A 10 left over from the first case would turn the
        // expected 06 of the second into 11.
        for (const char* n : c.existing) {
            kvxpanel::DeleteRegKey(HKEY_LOCAL_MACHINE, (kRoot + "\\" + n).c_str());
        }
        kvxpanel::DeleteRegKey(HKEY_LOCAL_MACHINE, (kRoot + "\\" + c.created).c_str());
    }
}

TEST_F(SchemesTest, SavingUnderTheDefaultNameOverwritesSchemeZero) {
    Scheme("00", "Default", 1);
    Scheme("01", "day", 2);
    scheme_.value = 9;
    scheme_.SaveScheme("Default", page_);
    EXPECT_EQ(Text(kRoot + "\\00", "Name"), "Default");
    EXPECT_EQ(Dword(kRoot + "\\00", "Value"), 9u);
    // 02 is the number a new scheme would have taken after 00 and 01, so its absence shows that
    // the save went into the existing key.
    EXPECT_FALSE(KeyExists(kRoot + "\\02"));
    EXPECT_EQ(Selected(), "Default");

    scheme_.value = 11;
    scheme_.SaveScheme("day", page_);
    EXPECT_EQ(Dword(kRoot + "\\01", "Value"), 11u) << "an existing name is overwritten";
    scheme_.SaveScheme("Day", page_);
    EXPECT_EQ(Text(kRoot + "\\02", "Name"), "Day") << "names compare case-sensitively";
    EXPECT_EQ(Items(), (Names{"Default", "day", "Day"}));

    // Gives "Day" a value of its own; until now it held 11, the same as "day", and a load of the
    // wrong one would not show.
    Scheme("02", "Day", 3);
    scheme_.SelectScheme("Day");
    EXPECT_EQ(scheme_.value, 3u);
    scheme_.SelectScheme("Default");
    EXPECT_EQ(scheme_.value, 9u);
    // An unknown name loads nothing, so the 9 of the scheme selected before stays.
    scheme_.SelectScheme("nobody");
    EXPECT_EQ(scheme_.value, 9u);
}

TEST_F(SchemesTest, ListingEndsAtAnUnreadableName) {
    Scheme("00", "Default", 1);
    Scheme("01", "A", 1);
    // This key exists and has a value but no name. The listing stops here instead of skipping it,
    // so "B" behind it is not shown either.
    Scheme("02", nullptr, 1);
    Scheme("03", "B", 1);
    scheme_.FillSchemeList(page_);
    EXPECT_EQ(Items(), (Names{"Default", "A"}));
}

TEST_F(SchemesTest, SchemeZeroWithAnotherNameIsRewrittenAsTheDefault) {
    // Both the name and the value 1 are lost when the list is filled: the key becomes "Default"
    // with the factory value 42, while 01 is left alone.
    Scheme("00", "Mine", 1);
    Scheme("01", "A", 1);
    scheme_.FillSchemeList(page_);
    EXPECT_EQ(Items(), (Names{"Default", "A"}));
    EXPECT_EQ(Text(kRoot + "\\00", "Name"), "Default");
    EXPECT_EQ(Dword(kRoot + "\\00", "Value"), 42u);
}

TEST_F(SchemesTest, DeletingTheDefaultIsRefusedAndOthersAreConfirmed) {
    Scheme("00", "Default", 1);
    Scheme("01", "A", 1);
    scheme_.FillSchemeList(page_);
    EXPECT_FALSE(kvxpanel::ConfirmDeleteScheme(scheme_, page_, kvxpanel::IDC_TV_SCHEMES))
        << "no selection, nothing happens";
    EXPECT_TRUE(plat::win32::MessageBoxes().empty());

    scheme_.SelectListItem("Default", page_);
    EXPECT_FALSE(kvxpanel::ConfirmDeleteScheme(scheme_, page_, kvxpanel::IDC_TV_SCHEMES));
    ASSERT_EQ(plat::win32::MessageBoxes().size(), 1u);
    EXPECT_EQ(plat::win32::MessageBoxes()[0].text, "You cannot delete the default scheme!");
    EXPECT_EQ(plat::win32::MessageBoxes()[0].caption, "Delete Scheme");
    EXPECT_EQ(plat::win32::MessageBoxes()[0].language, LANG_SYSTEM_DEFAULT);
    EXPECT_TRUE(KeyExists(kRoot + "\\00"));

    scheme_.SelectListItem("A", page_);
    // The reply is set before the call, because the box opens and is answered inside
    // ConfirmDeleteScheme.
    plat::win32::AnswerMessageBox(IDNO);
    EXPECT_FALSE(kvxpanel::ConfirmDeleteScheme(scheme_, page_, kvxpanel::IDC_TV_SCHEMES));
    EXPECT_TRUE(KeyExists(kRoot + "\\01"));
    plat::win32::AnswerMessageBox(IDYES);
    EXPECT_TRUE(kvxpanel::ConfirmDeleteScheme(scheme_, page_, kvxpanel::IDC_TV_SCHEMES));
    // The records add up over the test, so the last one is the question just answered with Yes.
    EXPECT_EQ(plat::win32::MessageBoxes().back().text,
              "Are you sure you want to delete the scheme named A?");
    EXPECT_EQ(plat::win32::MessageBoxes().back().type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_FALSE(KeyExists(kRoot + "\\01"));
    EXPECT_EQ(Items(), (Names{"Default"}));
}

TEST_F(SchemesTest, SaveSchemeDialogWantsAName) {
    // Pushed before ShowSaveSchemeDialog, which returns only once the dialog has closed.
    plat::ui::PushModalScript([](HWND dialog) {
        EXPECT_EQ(plat::ui::WindowText(dialog), "Save Scheme");
        EXPECT_TRUE(plat::ui::ClickItem(dialog, IDOK));
        ASSERT_EQ(plat::win32::MessageBoxes().size(), 1u);
        EXPECT_EQ(plat::win32::MessageBoxes()[0].text, "You must enter a name or select cancel");
        EXPECT_EQ(plat::win32::MessageBoxes()[0].caption, "ERROR");
        EXPECT_TRUE(IsWindow(dialog)) << "the dialog stays open";
        // Only an empty field is refused. Two spaces count as a name and are kept as typed,
        // without trimming.
        EXPECT_TRUE(plat::ui::TypeText(GetDlgItem(dialog, kvxpanel::IDC_SCHEME_NAME), "  "));
        EXPECT_TRUE(plat::ui::ClickItem(dialog, IDOK));
    });
    EXPECT_EQ(kvxpanel::ShowSaveSchemeDialog(page_), 1);
    EXPECT_STREQ(kvxpanel::Module().schemeName, "  ");

    plat::ui::PushModalScript([](HWND dialog) {
        EXPECT_TRUE(plat::ui::TypeText(GetDlgItem(dialog, kvxpanel::IDC_SCHEME_NAME),
                                       std::string(60, 'x')));
        // The close box acts like Cancel: the call answers 0 and the 60 typed characters are not
        // taken over.
        EXPECT_TRUE(plat::ui::CloseBox(dialog));
    });
    EXPECT_EQ(kvxpanel::ShowSaveSchemeDialog(page_), 0);
    EXPECT_STREQ(kvxpanel::Module().schemeName, "") << "the dialog empties the name when it opens";

    plat::ui::PushModalScript([](HWND dialog) {
        EXPECT_TRUE(plat::ui::TypeText(GetDlgItem(dialog, kvxpanel::IDC_SCHEME_NAME),
                                       std::string(60, 'x')));
        EXPECT_TRUE(plat::ui::ClickItem(dialog, IDOK));
    });
    EXPECT_EQ(kvxpanel::ShowSaveSchemeDialog(page_), 1);
    // Of 60 typed characters 49 are kept; a longer name is cut, not refused.
    EXPECT_EQ(std::string(kvxpanel::Module().schemeName), std::string(49, 'x'));
}

} // namespace
} // namespace kvxtest
