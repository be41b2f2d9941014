// The render tests: every registered scene on each path against its reference picture, and the
// harness's own tests (the comparison at its tolerance's edges, a wrong reference reported with
// the pixels it gets wrong, the references holding what their scenes ask for, the C program).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/render/c_program.h"
#include "tests/render/render_harness.h"
#include "tools/glhost/glhost.h"

namespace {

using kvxrender::Check;
using kvxrender::Comparison;
using kvxrender::Image;
using kvxrender::Path;
using kvxrender::Scene;

// ---- every scene on each path
// ---------------------------------------------------------------------

struct Case {
    const Scene* scene;
    Path path;
    unsigned dmaMode;
};

// The hardware path in each DMA mode, then the software path.
std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const Scene& scene : kvxrender::Scenes()) {
        for (unsigned mode = 0; mode < kvxrender::kDmaModes; ++mode) {
            cases.push_back({&scene, kvxrender::kHardwarePath, mode});
        }
        cases.push_back({&scene, kvxrender::kSoftwarePath, 0});
    }
    return cases;
}

// The path a scene's reference is written from: the hardware path when the scene is drawn there.
Path ReferencePath(const Scene& scene) {
    return (scene.options.paths & kvxrender::kHardwarePath) != 0 ? kvxrender::kHardwarePath
                                                                 : kvxrender::kSoftwarePath;
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.scene->name << " on the " << kvxrender::PathName(c.path) << " path";
    if (c.path == kvxrender::kHardwarePath) {
        *out << " in DMA mode " << c.dmaMode;
    }
}

class RenderScene : public ::testing::TestWithParam<Case> {};

TEST_P(RenderScene, MatchesItsReference) {
    const Scene& scene = *GetParam().scene;
    const Path path = GetParam().path;
    const unsigned dmaMode = GetParam().dmaMode;
    const bool drawn = (scene.options.paths & path) != 0;
    // One run writes the reference: the first DMA mode of the reference's path.
    const bool regenerate =
        kvxrender::RegenerateRequested() && path == ReferencePath(scene) && dmaMode == 0;
    const Check check = kvxrender::CheckScene(scene, path, kvxrender::ReferencePath(scene.name),
                                              regenerate, dmaMode);
    const std::string where =
        scene.name + " on the " + kvxrender::PathName(path) + " path" +
        (path == kvxrender::kHardwarePath ? " in DMA mode " + std::to_string(dmaMode)
                                          : std::string()) +
        ": ";
    switch (check.outcome) {
    case Check::kRunFailed:
    case Check::kNoReference:
        FAIL() << where << check.message;
    case Check::kRegenerated:
        std::printf("%s%s\n", where.c_str(), check.message.c_str());
        return;
    case Check::kMatched:
        EXPECT_TRUE(drawn) << where << "matches its reference now: add the path to the scene's "
                           << "registration";
        return;
    case Check::kDiffered:
        if (!drawn) {
            GTEST_SKIP() << where << "not drawn on this path yet: " << check.message;
        }
        FAIL() << where << check.message;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, RenderScene, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.scene->name + "_" +
                                    kvxrender::PathName(info.param.path) +
                                    (info.param.dmaMode != 0
                                         ? "_dma" + std::to_string(info.param.dmaMode)
                                         : std::string());
                         });

// ---- the comparison -----------------------------------------------------------------------------

Image Filled(std::uint32_t width, std::uint32_t height, std::uint32_t rgb) {
    return Image{width, height, std::vector<std::uint32_t>(std::size_t(width) * height, rgb)};
}

// Pixels one, two and three channel steps apart around a tolerance of 2, each channel on its own:
// a channel counts only when it is more than the tolerance apart; the worst difference of each
// channel is kept whether it counts or not. Expected values worked by hand.
TEST(RenderComparison, CountsPixelsBeyondTheToleranceAndTheWorstOfEachChannel) {
    const Image expected = Filled(4, 2, 0x808080);
    struct Row {
        const char* what;
        std::uint32_t tolerance;
        std::vector<std::pair<int, std::uint32_t>> changes; // pixel index, actual value
        std::uint32_t differing;
        std::uint32_t worst[3];
        std::uint32_t firstX, firstY;
    } rows[] = {
        {"equal", 0, {}, 0, {0, 0, 0}, 0, 0},
        {"red 2 up at the tolerance", 2, {{1, 0x828080}}, 0, {2, 0, 0}, 0, 0},
        {"red 3 up past the tolerance", 2, {{1, 0x838080}}, 1, {3, 0, 0}, 1, 0},
        {"green 2 down at, blue 3 down past",
         2,
         {{2, 0x807E80}, {5, 0x80807D}},
         1,
         {0, 2, 3},
         1,
         1},
        {"every channel 1 off, tolerance 0", 0, {{7, 0x7F817F}}, 1, {1, 1, 1}, 3, 1},
        {"black and white", 0, {{0, 0x000000}, {4, 0xFFFFFF}}, 2, {0x80, 0x80, 0x80}, 0, 0},
    };
    for (const Row& row : rows) {
        Image actual = expected;
        for (auto [index, value] : row.changes) {
            actual.pixels[std::size_t(index)] = value;
        }
        const Comparison c = kvxrender::Compare(actual, expected, row.tolerance);
        EXPECT_TRUE(c.sameSize) << row.what;
        EXPECT_EQ(c.differing, row.differing) << row.what;
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_EQ(c.worst[channel], row.worst[channel]) << row.what << ", channel " << channel;
        }
        if (row.differing != 0) {
            EXPECT_EQ(c.firstX, row.firstX) << row.what;
            EXPECT_EQ(c.firstY, row.firstY) << row.what;
        }
        EXPECT_EQ(c.Matches(), row.differing == 0) << row.what;
    }
}

TEST(RenderComparison, PicturesOfAnotherSizeNeverMatch) {
    for (auto [w, h] : {std::pair{4u, 3u}, std::pair{3u, 2u}, std::pair{2u, 4u}}) {
        const Comparison c = kvxrender::Compare(Filled(w, h, 0), Filled(4, 2, 0), 255);
        EXPECT_FALSE(c.sameSize) << w << " x " << h;
        EXPECT_FALSE(c.Matches()) << w << " x " << h;
    }
}

TEST(RenderComparison, TheDifferencePictureMarksEachPixelByItsDistance) {
    const Image expected = Filled(3, 1, 0x84C4FC);
    Image actual = expected;
    actual.pixels[1] = 0x85C4FC; // 1 apart, within a tolerance of 1
    actual.pixels[2] = 0x84C4F0; // 12 apart
    const Image diff = kvxrender::DifferenceImage(actual, expected, 1);
    ASSERT_EQ(diff.pixels.size(), 3u);
    EXPECT_EQ(diff.pixels[0], 0x21313Fu) << "a quarter of 0x84, 0xC4, 0xFC";
    EXPECT_EQ(diff.pixels[1], 0x808000u);
    EXPECT_EQ(diff.pixels[2], 0xFF00FFu);
}

TEST(RenderComparison, PngsKeepEveryPixel) {
    Image image = Filled(5, 3, 0);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = std::uint32_t(i * 0x112233 + 0x0A0B0C) & 0xFFFFFF;
    }
    const std::string file = kvxrender::OutputPath("harness_round_trip.png");
    ASSERT_TRUE(kvxrender::WritePng(file, image));
    Image back;
    ASSERT_TRUE(kvxrender::ReadPng(file, &back));
    EXPECT_EQ(back.width, 5u);
    EXPECT_EQ(back.height, 3u);
    EXPECT_EQ(back.pixels, image.pixels);
    EXPECT_FALSE(kvxrender::ReadPng(kvxrender::OutputPath("no such picture.png"), &back));
}

// ---- the harness on a scene
// -----------------------------------------------------------------------

const Scene& SceneNamed(const std::string& name) {
    for (const Scene& scene : kvxrender::Scenes()) {
        if (scene.name == name) {
            return scene;
        }
    }
    ADD_FAILURE() << "no scene " << name;
    return kvxrender::Scenes().front();
}

// The references hold what their scenes ask for, read at the edges of each box and bar (window
// rows count from the bottom in GL, from the top in the picture: row = 47 - y).
TEST(RenderHarness, TheReferencesHoldWhatTheirScenesAskFor) {
    struct Probe {
        std::uint32_t x, glY, rgb;
    };
    const std::vector<Probe> clears = {
        {0, 0, 0xFFFFFF},   {1, 0, 0x0000FF},   {0, 1, 0x0000FF},   // the white pixel
        {4, 6, 0xFF0000},   {3, 6, 0x0000FF},   {4, 5, 0x0000FF},   // red's lower left
        {23, 11, 0xFF0000}, {23, 12, 0x00FF00}, {24, 11, 0x0000FF}, // red under green
        {15, 15, 0xFF0000}, {16, 15, 0x00FF00}, {15, 16, 0x0000FF}, // red's top left, green's left
        {39, 31, 0x00FF00}, {40, 31, 0x0000FF}, {39, 32, 0x0000FF}, // green's top right
        {50, 30, 0xFFFF00}, {49, 30, 0x0000FF}, {50, 29, 0x0000FF}, // yellow's lower left
        {63, 47, 0xFFFF00}, {63, 0, 0x0000FF},                      // yellow clipped at the corner
    };
    // Bar i covers x 8i .. 8i + 7: red with bit 2 of i, green with bit 1, blue with bit 0.
    std::vector<Probe> bars;
    for (std::uint32_t i = 0; i < 8; ++i) {
        const std::uint32_t rgb =
            ((i & 4) ? 0xFF0000 : 0) | ((i & 2) ? 0x00FF00 : 0) | ((i & 1) ? 0x0000FF : 0);
        bars.push_back({8 * i, 0, rgb});
        bars.push_back({8 * i + 7, 47, rgb});
    }
    for (const auto& [name, probes] :
         {std::pair{"scissored_clears", clears}, std::pair{"c_program_colour_bars", bars}}) {
        Image reference;
        ASSERT_TRUE(kvxrender::ReadPng(kvxrender::ReferencePath(name), &reference)) << name;
        ASSERT_EQ(reference.width, 64u) << name;
        ASSERT_EQ(reference.height, 48u) << name;
        for (const Probe& p : probes) {
            const std::uint32_t row = 47 - p.glY;
            EXPECT_EQ(reference.pixels[row * 64 + p.x], p.rgb)
                << name << " (" << p.x << ", " << p.glY << ")";
        }
    }
}

// A deliberately wrong reference: the scissored clears on the hardware path against their
// reference with a 5 x 3 block painted grey and one more pixel one step off in green. The
// comparison finds exactly those 16 pixels, names the worst difference of each channel, and
// writes the actual and the difference picture; a tolerance of 1 forgives the single step.
TEST(RenderHarness, AWrongReferenceIsReportedWithTheRightPixelCount) {
    const Scene& scene = SceneNamed("scissored_clears");
    Image wrong;
    ASSERT_TRUE(kvxrender::ReadPng(kvxrender::ReferencePath(scene.name), &wrong));
    for (std::uint32_t y = 20; y < 23; ++y) {
        for (std::uint32_t x = 30; x < 35; ++x) {
            wrong.pixels[y * 64 + x] = 0x808080; // inside the green box
        }
    }
    const std::uint32_t single = 2 * 64 + 45; // blue, between the green and the yellow box
    ASSERT_EQ(wrong.pixels[single], 0x0000FFu);
    wrong.pixels[single] = 0x0001FF;
    const std::string file = kvxrender::OutputPath("wrong_scissored_clears.png");
    ASSERT_TRUE(kvxrender::WritePng(file, wrong));

    Scene renamed = scene;
    renamed.name = "wrong_scissored_clears";
    const std::string actualFile = kvxrender::OutputPath(renamed.name + "_hardware_actual.png");
    const std::string diffFile = kvxrender::OutputPath(renamed.name + "_hardware_diff.png");
    std::filesystem::remove(actualFile);
    std::filesystem::remove(diffFile);
    const Check check = kvxrender::CheckScene(renamed, kvxrender::kHardwarePath, file, false);
    ASSERT_EQ(check.outcome, Check::kDiffered) << check.message;
    EXPECT_EQ(check.comparison.differing, 16u) << check.message;
    // Grey over green: red 0x80, green 0x7F, blue 0x80 apart.
    EXPECT_EQ(check.comparison.worst[0], 0x80u);
    EXPECT_EQ(check.comparison.worst[1], 0x7Fu);
    EXPECT_EQ(check.comparison.worst[2], 0x80u);
    EXPECT_NE(check.message.find("16 of 64 x 48 pixels differ"), std::string::npos)
        << check.message;
    EXPECT_NE(check.message.find("red 0x80, green 0x7F, blue 0x80"), std::string::npos)
        << check.message;

    Image actual, diff;
    ASSERT_TRUE(kvxrender::ReadPng(actualFile, &actual));
    ASSERT_TRUE(kvxrender::ReadPng(diffFile, &diff));
    EXPECT_EQ(kvxrender::Compare(actual, wrong, 0).differing, 16u);
    std::uint32_t marked = 0;
    for (std::uint32_t p : diff.pixels) {
        marked += p == 0xFF00FF ? 1 : 0;
    }
    EXPECT_EQ(marked, 16u);

    renamed.options.tolerance = 1;
    EXPECT_EQ(
        kvxrender::CheckScene(renamed, kvxrender::kHardwarePath, file, false).comparison.differing,
        15u);
}

// Both paths of a scene run where they are asked to: the harness reports a scene that ran on the
// other path as a failed run, so an ignored KVX_SW_RENDER cannot pass for the software path.
TEST(RenderHarness, EachPathRunsWhereItIsAsked) {
    const Scene& scene = SceneNamed("scissored_clears");
    for (Path path : {kvxrender::kHardwarePath, kvxrender::kSoftwarePath}) {
        Image image;
        std::string error;
        EXPECT_TRUE(kvxrender::RunScene(scene, path, &image, &error))
            << kvxrender::PathName(path) << ": " << error;
        EXPECT_EQ(image.pixels.size(), 64u * 48u);
    }
}

// ---- the C program
// --------------------------------------------------------------------------------

// The C program's checks, with a context current on a 40 x 30 window: the version, every
// extension GL/gl.h names, the queries and an error, as a C program sees them.
TEST(RenderHarness, TheCProgramSeesTheRuntimeThroughGlH) {
    glhost::Host host;
    ASSERT_TRUE(host.Booted());
    int failed = -1;
    std::string failure;
    ASSERT_TRUE(host.Run(
        {16, 16, 40, 30, 4, true},
        [&](const glhost::ProgramWindow&) { failed = CProgramChecks(40, 30); }, &failure))
        << failure;
    EXPECT_EQ(failed, 0) << "bits of the failed checks: 0x" << std::hex << failed;
    EXPECT_EQ(host.Shutdown(), "");
}

} // namespace
