// The support-image bridge: loading once, retrying after a failed load, the registry wrappers'
// defaults, and the OpenGL settings read from the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "display/display.h"
#include "platform/kernel/system.h"

namespace {

// Runs the driver's support-image calls against a simulated platform and checks both what they
// return and what the platform recorded. The load state, use count and current device outlive a
// single test, so the fixture clears the image around each one. Registry tests write through the
// plat functions and read through the driver's wrappers, or the reverse, so that a path error in a
// wrapper shows up.
const std::u16string kParameters =
    std::u16string(plat::kServicesPath) + u"\\kvxdisp\\Device0\\Parameters";

class SupportTest : public ::testing::Test {
protected:
    // Tests begin with the image unloaded and a use count of 0; those that need the image call
    // SupportImageLoad themselves.
    void SetUp() override {
        plat::ResetSystem();
        kvxdisp::SupportImageUnload();
    }
    void TearDown() override { kvxdisp::SupportImageUnload(); }
};

TEST_F(SupportTest, ASecondLoadDoesNotLoadTheImageAgain) {
    // The count is taken first because only its growth matters: two loads below must raise it by
    // exactly one.
    const ULONG loads = plat::ImageLoadCount(u"kvxaux.dll");
    ASSERT_TRUE(kvxdisp::SupportImageLoad());
    ASSERT_TRUE(kvxdisp::SupportImageLoad());
    EXPECT_EQ(loads + 1, plat::ImageLoadCount(u"kvxaux.dll"));
    EXPECT_EQ(2u, kvxdisp::SupportImageUseCount());
    kvxdisp::SupportImageRelease();
    kvxdisp::SupportImageRelease();
    kvxdisp::SupportImageRelease(); // never below 0
    EXPECT_EQ(0u, kvxdisp::SupportImageUseCount());
    // The image stays loaded: a later use does not load it again.
    ASSERT_TRUE(kvxdisp::SupportImageLoad());
    EXPECT_EQ(loads + 1, plat::ImageLoadCount(u"kvxaux.dll"));
}

TEST_F(SupportTest, AFailedLoadTakesNoUseAndALaterLoadRetries) {
    plat::UnregisterImage(u"kvxaux.dll");
    EXPECT_FALSE(kvxdisp::SupportImageLoad());
    EXPECT_EQ(0u, kvxdisp::SupportImageUseCount());
    // With no image loaded the wrapper fails, so the key is not created through it.
    EXPECT_FALSE(kvxdisp::RegCreateKey(kvxdisp::kRegRelativeServices, u"kvxdisp"));

    plat::RegisterBuiltInImages();
    // No unload is needed in between: the failed attempt leaves nothing behind that blocks this
    // one.
    EXPECT_TRUE(kvxdisp::SupportImageLoad());
    EXPECT_EQ(1u, kvxdisp::SupportImageUseCount());
    EXPECT_TRUE(kvxdisp::RegCreateKey(kvxdisp::kRegRelativeServices, u"kvxdisp\\Device0"));
    // Checked past the wrapper, to prove that the relative path landed under the services key.
    EXPECT_TRUE(plat::RegKeyExists(plat::Hive::LocalMachine,
                                   std::u16string(plat::kServicesPath) + u"\\kvxdisp\\Device0"));
}

TEST_F(SupportTest, ServicesAnswerFalseOrZeroWithoutTheImage) {
    // Differs from the default of 5, so a destination left alone would be noticed.
    ULONG value = 7;
    const ULONG def = 5;
    EXPECT_FALSE(kvxdisp::RegCheckKey(1, u"kvxdisp"));
    EXPECT_FALSE(kvxdisp::RegWriteValue(1, u"kvxdisp", u"X", REG_DWORD, &def, 4));
    // The default still reaches the destination.
    EXPECT_FALSE(kvxdisp::RegQueryValue(1, u"kvxdisp", u"X", REG_DWORD, &def, 4, &value, 0));
    EXPECT_EQ(5u, value);
    ULONG signal = 0, object = 0;
    EXPECT_EQ(0u, kvxdisp::ZnlCreateClientEvent(1, &signal, &object));
    EXPECT_EQ(0u, kvxdisp::ZnlSignalClientEvent(signal));
    EXPECT_EQ(0u, kvxdisp::ZnlCloseClientEvent(object));
}

TEST_F(SupportTest, QueryValueCopiesTheDefaultByTypeAndRefusesOtherTypes) {
    ASSERT_TRUE(kvxdisp::SupportImageLoad());
    // Unknown type: FALSE at once, destination untouched.
    ULONG dest = 0xAAAAAAAA;
    const ULONG def = 1;
    EXPECT_FALSE(kvxdisp::RegQueryValue(1, u"kvxdisp", u"V", REG_MULTI_SZ, &def, 4, &dest, 0));
    EXPECT_EQ(0xAAAAAAAAu, dest) << std::hex << dest;

    // Missing values leave the defaults, by type.
    BYTE binary[6] = {};
    const BYTE binDefault[6] = {1, 2, 3, 4, 5, 6};
    // FALSE here means that no stored value was found, not that the destination is unset.
    EXPECT_FALSE(kvxdisp::RegQueryValue(1, u"kvxdisp", u"B", REG_BINARY, binDefault, 6, binary, 0));
    EXPECT_EQ(0, std::memcmp(binary, binDefault, 6));
    WCHAR text[8];
    std::fill(std::begin(text), std::end(text), u'#');
    // The last argument caps the copy at 4 characters: "abcd" of the ten is written, with no
    // terminator, and text[4] onwards keeps its '#'.
    EXPECT_FALSE(kvxdisp::RegQueryValue(1, u"kvxdisp", u"S", REG_SZ, u"abcdefghij", 0, text, 4));
    EXPECT_EQ(std::u16string(u"abcd####"), std::u16string(text, 8));

    // A stored value replaces the default.
    ASSERT_EQ(STATUS_SUCCESS, plat::RegCreateKey(plat::Hive::LocalMachine, kParameters));
    const ULONG stored = 42;
    ASSERT_EQ(STATUS_SUCCESS, plat::RegSetValue(plat::Hive::LocalMachine, kParameters, u"D",
                                                REG_DWORD, &stored, 4));
    // Base 1 resolves below the services key, so this path names the same key as kParameters. The
    // result 42 can be neither the default 1 nor the old marker.
    EXPECT_TRUE(kvxdisp::RegQueryValue(1, u"kvxdisp\\Device0\\Parameters", u"D", REG_DWORD, &def, 4,
                                       &dest, 0));
    EXPECT_EQ(42u, dest);
}

TEST_F(SupportTest, OpenGLSettingsKeepTheirDefaultsWithoutTheKeyAndReadStoredValues) {
    // Where the expected values come from: the settings table's defaults -8, 3, 1, 0, 0, 1.
    kvx::MiniportSharedBlock block{};
    kvxdisp::PDEV pdev{};
    pdev.pShared = &block;
    // A nonzero start shows that SetCurrentDevice clears the field.
    block.ulCaptureState = 9;
    kvxdisp::SetCurrentDevice(&pdev);
    EXPECT_EQ(&pdev, kvxdisp::GetCurrentDevice());
    EXPECT_EQ(0u, block.ulCaptureState);
    kvxdisp::LoadOpenGLSettings(&pdev);
    // A reference, so the checks after the second load see the new values.
    const kvxdisp::OpenGLSettings& s = pdev.openGLSettings;
    EXPECT_EQ(-8, s.LodBias);
    EXPECT_EQ(3, s.TrilinearLodDitherWeight);
    EXPECT_EQ(1, s.UseTextureForLineStipple);
    EXPECT_EQ(0, s.IgnoreScissor);
    EXPECT_EQ(0, s.IgnoreViewportOutOfRange);
    EXPECT_EQ(1, s.UseTriStripsFans);

    const std::u16string openGL = kParameters + u"\\OpenGL";
    // UseTriStripsFans is read from this sibling key, not from OpenGL like the other two stored
    // values.
    const std::u16string ostrabe = kParameters + u"\\Ostrabe";
    ASSERT_EQ(STATUS_SUCCESS, plat::RegCreateKey(plat::Hive::LocalMachine, openGL));
    ASSERT_EQ(STATUS_SUCCESS, plat::RegCreateKey(plat::Hive::LocalMachine, ostrabe));
    // The negative value must survive being stored as a DWORD, and the 0 must override a default
    // of 1, so a stored zero counts as present.
    const LONG lod = -3, scissor = 1, fans = 0;
    plat::RegSetValue(plat::Hive::LocalMachine, openGL, u"LodBias", REG_DWORD, &lod, 4);
    plat::RegSetValue(plat::Hive::LocalMachine, openGL, u"IgnoreScissor", REG_DWORD, &scissor, 4);
    plat::RegSetValue(plat::Hive::LocalMachine, ostrabe, u"UseTriStripsFans", REG_DWORD, &fans, 4);
    kvxdisp::LoadOpenGLSettings(&pdev);
    EXPECT_EQ(-3, s.LodBias);
    // Not stored, so it stays at its default even though its key now exists.
    EXPECT_EQ(3, s.TrilinearLodDitherWeight);
    EXPECT_EQ(1, s.IgnoreScissor);
    EXPECT_EQ(0, s.UseTriStripsFans);

    // pdev and block live on this test's stack, so the driver's pointer must be dropped before
    // they go out of scope.
    kvxdisp::ForgetCurrentDevice(&pdev);
    EXPECT_EQ(nullptr, kvxdisp::GetCurrentDevice());
}

} // namespace
