// The comparison scene (tools/comparescene) drawn by the board and by the software path in a
// 256 x 192 window and compared field by field in 5-6-5 (tools/imgdiff/image_compare.h): the two
// rasterisers may differ by a step of rounding anywhere and by more only where their edge rules
// pick different pixels: at least 99% of the pixels lie within one step of every field, at most
// 0.5% more than two. The GL demo's comparison draws the same scene at 1024 x 768.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/render/render_harness.h"
#include "tools/comparescene/compare_scene.h"
#include "tools/imgdiff/image_compare.h"

namespace {

TEST(PathComparison, OneSceneDrawnByTheBoardAndInSoftwareAgrees) {
    const kvxrender::Scene scene{"lit_textured_comparison",
                                 comparescene::Draw,
                                 {.paths = kvxrender::kBothPaths, .width = 256, .height = 192}};
    kvxrender::Image board, software;
    std::string error;
    ASSERT_TRUE(kvxrender::RunScene(scene, kvxrender::kHardwarePath, &board, &error)) << error;
    ASSERT_TRUE(kvxrender::RunScene(scene, kvxrender::kSoftwarePath, &software, &error)) << error;
    const kvximage::FieldComparison comparison = kvximage::CompareFields(software, board);
    ASSERT_TRUE(comparison.sameSize);
    kvxrender::WritePng(kvxrender::OutputPath("lit_textured_comparison_hardware.png"), board);
    kvxrender::WritePng(kvxrender::OutputPath("lit_textured_comparison_software.png"), software);
    kvxrender::WritePng(kvxrender::OutputPath("lit_textured_comparison_diff.png"),
                        kvximage::FieldDifferenceImage(software, board));
    RecordProperty("within_one_step_percent", std::to_string(comparison.WithinOnePercent()));
    RecordProperty("beyond_two_steps_percent", std::to_string(comparison.BeyondTwoPercent()));
    std::printf("board against software:\n%s", kvximage::DescribeFields(comparison).c_str());
    EXPECT_GE(comparison.WithinOnePercent(), 99.0);
    EXPECT_LE(comparison.BeyondTwoPercent(), 0.5);
    EXPECT_TRUE(comparison.WithinTolerance());
}

} // namespace
