// kvximgdiff: compares two pictures of the same scene in the steps of a 5-6-5 colour buffer
// (tools/imgdiff/image_compare.h) and writes their difference picture.
//
//   kvximgdiff FIRST.png SECOND.png DIFFERENCE.png
//
// Prints the share of pixels within one step of every field, the share more than two steps apart
// and the verdict against the tolerance. Exit status 0 within the tolerance, 1 outside it, 2 when
// a picture cannot be read, the two differ in size or the difference picture cannot be written.
#include <cstdio>
#include <string>

#include "tools/imgdiff/image_compare.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kvximgdiff FIRST.png SECOND.png DIFFERENCE.png\n");
        return 2;
    }
    kvximage::Image first, second;
    for (auto [path, image] : {std::pair{argv[1], &first}, std::pair{argv[2], &second}}) {
        if (!kvximage::ReadPng(path, image)) {
            std::fprintf(stderr, "kvximgdiff: cannot read %s (missing or not a PNG)\n", path);
            return 2;
        }
    }
    const kvximage::FieldComparison comparison = kvximage::CompareFields(first, second);
    if (!comparison.sameSize) {
        std::fprintf(stderr, "kvximgdiff: the pictures differ in size: %u x %u and %u x %u\n",
                     first.width, first.height, second.width, second.height);
        return 2;
    }
    std::fputs(kvximage::DescribeFields(comparison).c_str(), stdout);
    if (!kvximage::WritePng(argv[3], kvximage::FieldDifferenceImage(first, second))) {
        std::fprintf(stderr, "kvximgdiff: cannot write %s\n", argv[3]);
        return 2;
    }
    std::printf("wrote %s\n", argv[3]);
    return comparison.WithinTolerance() ? 0 : 1;
}
