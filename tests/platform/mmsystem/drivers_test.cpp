// The installable-driver manager: the order of the DRV_* messages over a module's instances, the
// identifiers DRV_OPEN answers, refusals that unload the module again, instances per process,
// and DefDriverProc's answers and record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/system.h"
#include "platform/loader/libloader.h"
#include "platform/mmsystem/mmsystem.h"
#include "tests/platform/ui/ui_fixture.h"

namespace {

// TestDriverProc is the driver procedure of a registered module and appends each message it gets
// to gSeen. The tests open, message and close instances through the driver manager, then compare
// that record with the expected order. Its answers are steered by gLoadAnswer, gNextId and the
// last argument of OpenDriver. SetUp resets these globals for each test, and a test clears gSeen
// midway when it wants to see only the later messages.
struct Seen {
    DWORD_PTR id;
    UINT message;
    LPARAM p1, p2;
};
std::vector<Seen> gSeen;
LRESULT gLoadAnswer = 1;
DWORD_PTR gNextId = 100;

// DRV_OPEN hands out identifiers from 100 up, or refuses with 0 when p2 is 0. Messages without a
// case of their own answer id plus message, so the answer shows which instance was addressed. The
// calling convention must match the one the driver manager calls through.
LRESULT __attribute__((stdcall))
TestDriverProc(DWORD_PTR id, HDRVR, UINT message, LPARAM p1, LPARAM p2) {
    gSeen.push_back({id, message, p1, p2});
    switch (message) {
    case DRV_LOAD:
        return gLoadAnswer;
    case DRV_OPEN:
        return p2 == 0 ? 0 : static_cast<LRESULT>(gNextId++);
    case DRV_CLOSE:
        return 7;
    default:
        return static_cast<LRESULT>(id) + message;
    }
}

std::vector<UINT> Messages() {
    std::vector<UINT> m;
    for (const Seen& s : gSeen) {
        m.push_back(s.message);
    }
    return m;
}

class DriverManagerTest : public kvxtest::UiTest {
protected:
    // The globals outlive a test, so they are put back here; otherwise identifiers would not start
    // at 100 and old messages would show up in the record.
    void SetUp() override {
        UiTest::SetUp();
        plat::ModuleImage image;
        image.exports = {{"DriverProc", {1, reinterpret_cast<void*>(&TestDriverProc)}}};
        plat::RegisterModuleImage(u"testdrv.dll", image);
        gSeen.clear();
        gLoadAnswer = 1;
        gNextId = 100;
    }
};

TEST_F(DriverManagerTest, TheFirstAndLastInstancesLoadAndFreeTheModule) {
    HDRVR a = OpenDriver(u"testdrv.dll", u"section", 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Messages(), (std::vector<UINT>{DRV_LOAD, DRV_ENABLE, DRV_OPEN}));
    EXPECT_EQ(gSeen[2].p1, reinterpret_cast<LPARAM>(u"section"));
    EXPECT_EQ(gSeen[2].p2, 1);
    HDRVR b = OpenDriver(u"TESTDRV.DLL", nullptr, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(plat::ModuleReferences(u"testdrv.dll"), 2u);
    EXPECT_EQ(plat::mmsystem::OpenDriverCount(), 2u);

    gSeen.clear();
    // The second open was given identifier 101, so the default branch answers 101 + 16385 = 16486.
    EXPECT_EQ(SendDriverMessage(b, 0x4001, 3, 4), 101 + 0x4001) << "the instance's identifier";
    EXPECT_EQ(gSeen[0].id, 101u);
    EXPECT_EQ(CloseDriver(a, 0, 0), 7);
    EXPECT_EQ(Messages(), (std::vector<UINT>{0x4001, DRV_CLOSE}));
    EXPECT_EQ(SendDriverMessage(a, 0x4001, 0, 0), 0) << "a closed instance";
    gSeen.clear();
    // The result is still 7, the answer to DRV_CLOSE, although DRV_DISABLE and DRV_FREE follow it
    // for the last instance.
    EXPECT_EQ(CloseDriver(b, 0, 0), 7);
    EXPECT_EQ(Messages(), (std::vector<UINT>{DRV_CLOSE, DRV_DISABLE, DRV_FREE}));
    EXPECT_EQ(plat::ModuleReferences(u"testdrv.dll"), 0u);
    EXPECT_EQ(plat::mmsystem::OpenDriverCount(), 0u);
}

TEST_F(DriverManagerTest, RefusalsUnloadTheModule) {
    gLoadAnswer = 0;
    EXPECT_EQ(OpenDriver(u"testdrv.dll", nullptr, 1), nullptr);
    // A module that refuses DRV_LOAD gets no further message, not even DRV_FREE, but its reference
    // is still dropped.
    EXPECT_EQ(Messages(), (std::vector<UINT>{DRV_LOAD}));
    EXPECT_EQ(plat::ModuleReferences(u"testdrv.dll"), 0u);

    gLoadAnswer = 1;
    gSeen.clear();
    EXPECT_EQ(OpenDriver(u"testdrv.dll", nullptr, 0), nullptr) << "DRV_OPEN answered 0";
    // Here loading had succeeded, so the refused open has to be undone in full: no instance is
    // left, and the module is disabled and freed.
    EXPECT_EQ(Messages(),
              (std::vector<UINT>{DRV_LOAD, DRV_ENABLE, DRV_OPEN, DRV_DISABLE, DRV_FREE}));
    EXPECT_EQ(plat::ModuleReferences(u"testdrv.dll"), 0u);
    EXPECT_EQ(OpenDriver(u"nodriver.dll", nullptr, 1), nullptr);
}

TEST_F(DriverManagerTest, InstancesBelongToTheirProcess) {
    HDRVR a = OpenDriver(u"testdrv.dll", nullptr, 1);
    ASSERT_NE(a, nullptr);
    const plat::ProcessId other = plat::CreateProcess(false);
    {
        plat::ProcessScope scope(other);
        EXPECT_EQ(SendDriverMessage(a, 0x4001, 0, 0), 0);
        EXPECT_EQ(CloseDriver(a, 0, 0), 0);
        // The count covers the current process only, so the instance that is still open elsewhere
        // does not show. The refused close above left it open, as the last close proves by
        // answering 7.
        EXPECT_EQ(plat::mmsystem::OpenDriverCount(), 0u);
    }
    plat::DestroyProcess(other);
    EXPECT_EQ(CloseDriver(a, 0, 0), 7);
}

TEST_F(DriverManagerTest, DefDriverProcAnswersAndRecords) {
    // No driver was opened under this handle; it is just a recognisable value to find again in the
    // record.
    const HDRVR h = reinterpret_cast<HDRVR>(0x10);
    const struct {
        UINT message;
        LRESULT answer;
    } cases[] = {{DRV_LOAD, 1},           {DRV_FREE, 1},      {DRV_ENABLE, 1},
                 {DRV_DISABLE, 1},        {DRV_INSTALL, 2},   {DRV_REMOVE, 2},
                 {DRV_QUERYCONFIGURE, 0}, {DRV_CONFIGURE, 0}, {0x4064, 0}};
    plat::mmsystem::ClearDefDriverProcCalls();
    for (const auto& c : cases) {
        EXPECT_EQ(DefDriverProc(9999, h, c.message, 5, 6), c.answer) << c.message;
    }
    const auto calls = plat::mmsystem::DefDriverProcCalls();
    // One record per call, in call order, so index 8 is the ninth and last case, message 0x4064.
    ASSERT_EQ(calls.size(), std::size(cases));
    EXPECT_EQ(calls[8].driverId, 9999u);
    EXPECT_EQ(calls[8].driver, h);
    EXPECT_EQ(calls[8].message, 0x4064u);
    EXPECT_EQ(calls[8].lParam1, 5);
    EXPECT_EQ(calls[8].lParam2, 6);
}

} // namespace
