// The 5-6-5 comparison of two pictures and kvximgdiff, the program that prints it: steps counted
// per field, the tolerance decided on its limits, and the program's figures, difference picture
// and exit status for identical pictures, pictures a step apart, pictures of different sizes and
// a file that is not a PNG.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "tools/imgdiff/image_compare.h"

namespace {

using kvximage::Image;

// Checks the picture comparison twice, first through direct library calls on pictures held in
// memory, then through the program, which is run in a shell on PNG files written by the test. The
// pictures are flat colours with a few pixels changed, so the expected percentages can be counted
// by hand. The program tests read the printed text and the exit status, which is 0 within the
// tolerance, 1 outside it and 2 for an error, and some also read the difference picture back.
Image Filled(std::uint32_t width, std::uint32_t height, std::uint32_t pixel) {
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(std::size_t(width) * height, pixel);
    return image;
}

// A step is a difference of one after each channel is cut to its top 5, 6 or 5 bits, and the
// largest of the three differences is the result. White against black differs by 31 in red and
// blue but by 63 in green, hence 63.
TEST(ImageCompare, StepsAreCountedPerFieldOfTheChannelsTopBits) {
    struct Case {
        std::uint32_t a, b, steps;
    };
    const Case cases[] = {
        {0x000000, 0x070307, 0}, // inside one step of each field: the low bits
        {0x000000, 0x080000, 1}, // red 5 bits: 8 apart is a step
        {0x000000, 0x000400, 1}, // green 6 bits: 4 apart is a step
        {0x000000, 0x000008, 1},  {0x070000, 0x080000, 1}, // 1 apart across a step's edge
        {0x000000, 0x000800, 2},                           // two green steps
        {0x100000, 0x000000, 2},  {0x000000, 0x000018, 3},
        {0x123456, 0x12F456, 48}, // the largest field decides: green 0x0D to 0x3D
        {0xFFFFFF, 0x000000, 63},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvximage::FieldSteps(c.a, c.b), c.steps) << std::hex << c.a << " " << c.b;
        // Swapping the pixels must give the same count, which an unsigned subtraction that wrapped
        // would not.
        EXPECT_EQ(kvximage::FieldSteps(c.b, c.a), c.steps);
    }
}

TEST(ImageCompare, TheToleranceHoldsOnItsLimits) {
    // 200 pixels: 2 more than one step apart is 99% within one; 1 beyond two steps is 0.5%.
    struct Case {
        const char* what;
        int two, three; // pixels two and three steps apart
        bool within;
    };
    // Cases three and five each break just one limit. Three pixels two steps apart leave 197 of
    // 200 within one step, while two pixels three steps apart keep 99% within one but put 1%
    // beyond two.
    const Case cases[] = {
        {"identical", 0, 0, true},         {"99% within one, none beyond two", 2, 0, true},
        {"98.5% within one", 3, 0, false}, {"0.5% beyond two", 1, 1, true},
        {"1% beyond two", 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image a = Filled(20, 10, 0x404040);
        Image b = Filled(20, 10, 0x404040);
        b.pixels[0] = 0x484440; // one step in every field: within one
        // Pixel 0 is already taken, so the changed pixels start at 1, first those two steps apart
        // and then those three apart.
        int at = 1;
        for (int i = 0; i < c.two; ++i) {
            // Red 0x50 is 10 in five bits against 8 for 0x40, so two steps.
            b.pixels[std::size_t(at++)] = 0x504040;
        }
        for (int i = 0; i < c.three; ++i) {
            // Blue 0x58 is 11 in five bits against 8, so three steps.
            b.pixels[std::size_t(at++)] = 0x404058;
        }
        const kvximage::FieldComparison r = kvximage::CompareFields(a, b);
        EXPECT_EQ(r.pixels, 200u);
        EXPECT_EQ(r.withinOne, 200u - std::uint64_t(c.two + c.three));
        EXPECT_EQ(r.beyondTwo, std::uint64_t(c.three));
        EXPECT_EQ(r.WithinTolerance(), c.within);
        const Image diff = kvximage::FieldDifferenceImage(a, b);
        ASSERT_EQ(diff.pixels.size(), 200u);
        EXPECT_EQ(diff.pixels[0], 0x808000u);
        EXPECT_EQ(diff.pixels[199], 0x101010u); // equal: a quarter of the first picture
        if (c.three != 0) {
            // The first pixel beyond two steps follows pixel 0 and the two-step ones, so with one
            // of each it is pixel 2.
            EXPECT_EQ(diff.pixels[std::size_t(c.two + 1)], 0xFF00FFu);
        }
    }
    // Both pictures hold six pixels, so comparing pixel counts alone would miss the difference.
    EXPECT_FALSE(kvximage::CompareFields(Filled(2, 3, 0), Filled(3, 2, 0)).sameSize);
    EXPECT_FALSE(kvximage::CompareFields(Filled(2, 3, 0), Filled(3, 2, 0)).WithinTolerance());
}

// ---- the program --------------------------------------------------------------------------------
struct Outcome {
    // The program's exit code, or -1 when it could not be started through the pipe or did not exit
    // normally.
    int status;
    std::string output; // standard output and error
};

// The shell splits the arguments, so the paths must not contain spaces. Standard error is merged
// in because popen reads only standard output.
Outcome Imgdiff(const std::string& arguments) {
    const std::string command = std::string(KVX_IMGDIFF) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    Outcome run{-1, {}};
    if (pipe == nullptr) {
        return run;
    }
    char buffer[256];
    // Longer lines arrive in pieces of up to 255 characters and are joined again. Reading to the
    // end before pclose lets the program finish writing.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        run.output += buffer;
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class ImgdiffProgram : public testing::Test {
protected:
    // The running test's name goes in front, so tests that use the same short name, such as
    // diff.png, do not share a file.
    std::string Path(const std::string& name) const {
        return std::string(KVX_IMGDIFF_TEST_DIR) + "/" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
    }
    std::string Write(const std::string& name, const Image& image) const {
        const std::string path = Path(name);
        EXPECT_TRUE(kvximage::WritePng(path, image)) << path;
        return path;
    }
};

TEST_F(ImgdiffProgram, IdenticalPicturesAgreeWholly) {
    Image a = Filled(32, 24, 0x2050A0);
    a.pixels[5] = 0xFFFFFF;
    const std::string first = Write("first.png", a), second = Write("second.png", a);
    const std::string diff = Path("diff.png");
    // A picture left by an earlier run would otherwise pass for this run's output.
    std::remove(diff.c_str());
    const Outcome run = Imgdiff(first + " " + second + " " + diff);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("within one step of every 5-6-5 field: 100.000% of 768 pixels"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("more than two steps apart: 0.000%"), std::string::npos);
    EXPECT_NE(run.output.find("within the tolerance"), std::string::npos);
    Image written;
    ASSERT_TRUE(kvximage::ReadPng(diff, &written));
    EXPECT_EQ(written.width, 32u);
    EXPECT_EQ(written.height, 24u);
    // Equal pixels are shown at a quarter of their brightness, rounded down: 0xFF becomes 0x3F,
    // and 0x2050A0 becomes 0x081428.
    EXPECT_EQ(written.pixels[5], 0x3F3F3Fu);
    EXPECT_EQ(written.pixels[0], 0x081428u);
}

TEST_F(ImgdiffProgram, OneStepEverywhereIsWithinAndThreeStepsAreNot) {
    const Image a = Filled(16, 16, 0x808080);
    const std::string first = Write("first.png", a);
    // 0x888488 is exactly one step from 0x808080 in each field: 17 against 16 in red and blue, 33
    // against 32 in green.
    const Outcome near = Imgdiff(first + " " + Write("near.png", Filled(16, 16, 0x888488)) + " " +
                                 Path("near_diff.png"));
    EXPECT_EQ(near.status, 0) << near.output;
    EXPECT_NE(near.output.find("100.000% of 256 pixels"), std::string::npos) << near.output;
    Image diff;
    ASSERT_TRUE(kvximage::ReadPng(Path("near_diff.png"), &diff));
    EXPECT_EQ(diff.pixels[0], 0x808000u);

    Image far = a;
    for (int i = 0; i < 3; ++i) {
        // Green 0x98 is 38 in six bits against 32, six steps away. That leaves 253 of 256 pixels
        // within one step, 98.828%, so both limits are broken.
        far.pixels[std::size_t(i)] = 0x809880; // three of 256 pixels: 1.2% beyond two steps
    }
    const Outcome run = Imgdiff(first + " " + Write("far.png", far) + " " + Path("far_diff.png"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("98.828% of 256 pixels"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("more than two steps apart: 1.172%"), std::string::npos);
    EXPECT_NE(run.output.find("OUTSIDE the tolerance"), std::string::npos);
}

TEST_F(ImgdiffProgram, SizesThatDifferAndFilesThatAreNoPicturesAreErrors) {
    const std::string a = Write("a.png", Filled(16, 12, 0));
    const std::string b = Write("b.png", Filled(12, 16, 0));
    const std::string diff = Path("diff.png");
    // Removing the old file first is what lets the failed read below prove that nothing was
    // written.
    std::remove(diff.c_str());
    const Outcome sizes = Imgdiff(a + " " + b + " " + diff);
    EXPECT_EQ(sizes.status, 2);
    EXPECT_NE(sizes.output.find("the pictures differ in size: 16 x 12 and 12 x 16"),
              std::string::npos)
        << sizes.output;
    Image none;
    EXPECT_FALSE(kvximage::ReadPng(diff, &none)); // nothing written

    const std::string text = Path("text.png");
    std::ofstream(text) << "not a picture\n";
    // The unreadable file is given once as the first picture and once as the second, so both reads
    // are covered.
    for (const std::string& args : {text + " " + a, a + " " + Path("missing.png")}) {
        const Outcome bad = Imgdiff(args + " " + diff);
        EXPECT_EQ(bad.status, 2) << args;
        EXPECT_NE(bad.output.find("cannot read"), std::string::npos) << bad.output;
    }
    const Outcome usage = Imgdiff(a);
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.output.find("usage: kvximgdiff"), std::string::npos);
}

} // namespace
