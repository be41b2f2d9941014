// The include rules on the repository, and on small planted trees that break each rule once, so
// that a check that stopped finding anything would fail here.
#include "tests/layering/include_rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using kvxtest::layering::CheckIcdTiers;
using kvxtest::layering::CheckRelativeIncludes;
using kvxtest::layering::ClassifyIcdFile;
using kvxtest::layering::Describe;
using kvxtest::layering::IcdTier;
using kvxtest::layering::Violation;

namespace {

// One line per violation, streamed into the assertions so that a failure names each breach with
// its reason.
std::string Report(const std::vector<Violation>& violations) {
    std::string text;
    for (const Violation& v : violations) {
        text += Describe(v) + "\n";
    }
    return text;
}

// "file:line include" of each violation, for comparing with a planted list.
std::set<std::string> Keys(const std::vector<Violation>& violations) {
    std::set<std::string> keys;
    for (const Violation& v : violations) {
        keys.insert(v.file + ":" + std::to_string(v.line) + " " + v.include);
    }
    return keys;
}

// A scratch source tree, removed at the end of the test.
class PlantedTree {
public:
    PlantedTree() {
        // mkdtemp replaces the six X characters in place and creates the folder. It therefore
        // needs a writable buffer, and tests running at the same time get different trees.
        std::string name = (fs::temp_directory_path() / "kvx_layering_XXXXXX").string();
        root_ = mkdtemp(name.data());
    }
    ~PlantedTree() { fs::remove_all(root_); }
    void Write(const std::string& file, const std::string& text) {
        const fs::path path = root_ / file;
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a check reads it. An empty text still creates the file, which is all that the existence
        // tests need.
        std::ofstream(path) << text;
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

TEST(IncludeRules, RepositoryKeepsEveryRule) {
    const fs::path root = KVX_SOURCE_DIR;
    const auto relative = CheckRelativeIncludes(root);
    EXPECT_TRUE(relative.empty()) << Report(relative);
    // The walk starts at icd/, so reported paths are relative to that folder and not to the
    // repository root.
    const auto tiers = CheckIcdTiers(root / "icd");
    EXPECT_TRUE(tiers.empty()) << Report(tiers);
}

TEST(IncludeRules, IcdFilesArePlacedByPath) {
    // Classification looks at the path alone, so none of these files has to exist. The pairs sit
    // close to a border: a listed header next to an unlisted one, or a subsystem folder next to a
    // name that merely begins like it.
    const std::pair<const char*, IcdTier> cases[] = {
        {"IcdTypes.h", IcdTier::Records},
        {"spine/spine.h", IcdTier::Base},
        {"spine/proclist.h", IcdTier::Base},
        {"spine/entry.h", IcdTier::Wiring}, // beside the base services, but wiring
        {"spine/context.cpp", IcdTier::Wiring},
        {"spine/hw/hwcontext.h", IcdTier::Seam},
        {"spine/hw/hwpick.h", IcdTier::Subsystem}, // the hardware layer's own header
        {"families.h", IcdTier::Seam},
        {"glstate/glstate.h", IcdTier::Seam},
        {"glstate/texture.h", IcdTier::Subsystem},
        {"glstate/deeper/part.cpp", IcdTier::Subsystem},
        {"spine/other/file.cpp", IcdTier::Unplaced}, // a new folder is placed first
        {"newsubsystem/file.cpp", IcdTier::Unplaced},
        {"loose.h", IcdTier::Unplaced},
        {"glstatex/file.cpp", IcdTier::Unplaced}, // a prefix is not a folder
    };
    for (const auto& [path, tier] : cases) {
        EXPECT_EQ(ClassifyIcdFile(path), tier) << path;
    }
}

// One planted file per broken rule, and as many that keep the rules: only the first kind is
// reported, each at its line.
TEST(IncludeRules, PlantedIcdTreeReportsEachBreach) {
    PlantedTree tree;
    const std::string icd = "icd/";
    // The records may include a base service, so this line is not expected in the report.
    tree.Write(icd + "IcdTypes.h", "#include \"spine/proclist.h\"\n");
    tree.Write(icd + "spine/proclist.h", "");
    tree.Write(icd + "spine/hooks.h", "#include \"IcdTypes.h\"\n");
    tree.Write(icd + "spine/spine.h", "#include \"IcdTypes.h\"\n#include \"glstate/glstate.h\"\n");
    tree.Write(icd + "spine/entry.h", "#include \"spine/spine.h\"\n");
    // Wiring may include a subsystem's own header, here from two different folders, and nothing is
    // reported.
    tree.Write(icd + "spine/context.cpp",
               "#include \"glstate/texture.h\"\n#include \"spine/hw/hwpick.h\"\n");
    tree.Write(icd + "spine/hw/hwcontext.h", "#include \"spine/hooks.h\"\n");
    tree.Write(icd + "spine/hw/hwpick.h", "");
    tree.Write(icd + "spine/hw/hwpick.cpp",
               "#include \"hwpick.h\"\n"          // its own folder, beside it
               "#include \"glstate/glstate.h\"\n" // a seam
               "#include \"glstate/texture.h\"\n" // another subsystem's own header
               "#include \"spine/entry.h\"\n"     // the wiring
               "#include \"kvx/packets.h\"\n"     // outside icd/
               "#include <vector>\n");
    // A seam may include its own folder's private header; the same header is a breach for
    // spine/hw/hwpick.cpp.
    tree.Write(icd + "glstate/glstate.h", "#include \"glstate/texture.h\"\n");
    tree.Write(icd + "glstate/texture.h", "#include \"IcdTypes.h\"\n");
    tree.Write(icd + "glstate/enable.cpp",
               "// #include \"spine/entry.h\" in a comment is no include\n"
               "#include \"spine/hw/hwcontext.h\"\n"
               "  #  include \"../spine/entry.h\"\n"
               "#include \"spine/hw/hwpick.h\"\n");
    // The header is planted nowhere, so there is no target to classify and no report.
    tree.Write(icd + "vertex/pick.cpp", "#include \"vertex/missing.h\"\n");
    // Reported once as unplaced. Its include of the wiring adds no second entry.
    tree.Write(icd + "rogue/file.cpp", "#include \"spine/entry.h\"\n");

    const std::set<std::string> expected = {
        "spine/spine.h:2 glstate/glstate.h",      "spine/hw/hwpick.cpp:3 glstate/texture.h",
        "spine/hw/hwpick.cpp:4 spine/entry.h",    "glstate/enable.cpp:3 ../spine/entry.h",
        "glstate/enable.cpp:4 spine/hw/hwpick.h", "rogue/file.cpp:0 ",
    };
    const auto violations = CheckIcdTiers(tree.root() / "icd");
    EXPECT_EQ(Keys(violations), expected) << Report(violations);
}

TEST(IncludeRules, PlantedTreeReportsRelativeIncludesThatLeaveTheirTarget) {
    PlantedTree tree;
    // An empty list file is enough to mark display/ as the folder of a target.
    tree.Write("display/CMakeLists.txt", "");
    tree.Write("display/blt.cpp", "#include \"../board/board.h\"\n" // leaves display/
                                  "#include \"./blt.h\"\n"
                                  "#include \"sub/../blt.h\"\n"); // stays inside
    tree.Write("display/blt.h", "");
    tree.Write("display/DAV9.h", "");
    tree.Write("icd/CMakeLists.txt", "");
    tree.Write("icd/spine/spine.h", "");
    // Only display/DAV9.h exists, and it lies outside icd/. The last two paths are found nowhere
    // beside the file and are caught because they climb above their own start.
    tree.Write("icd/glstate/enable.cpp",
               "#include \"../spine/spine.h\"\n"            // stays inside icd/
               "#include \"../../display/DAV9.h\"\n"        // leaves icd/, found or not
               "#include \"kvx/../../board/board.h\"\n"     // leaves by a detour
               "#include <../../platform/ddi/engine.h>\n"); // brackets too
    tree.Write("platform/CMakeLists.txt", "");
    tree.Write("platform/include/platform/ddi/winddi.h", "");
    tree.Write("include/kvx/registers.h", "");
    tree.Write("tests/icd/fixture.h", "");
    // Climbs out of ddi/ but stays in platform/, the nearest folder with a list file, so it is
    // allowed.
    tree.Write("platform/ddi/engine.cpp", "#include \"../include/platform/ddi/winddi.h\"\n");
    tree.Write("include/kvx/packets.h", "#include \"../kvx/registers.h\"\n"
                                        "#include \"../../board/board.h\"\n");
    tree.Write("tests/CMakeLists.txt", "");
    tree.Write("tests/icd/gl/program_test.cpp", "#include \"../fixture.h\"\n");
    // This include and the one in .hidden/ would both be breaches. Their absence from the expected
    // list shows that those folders are not walked.
    tree.Write("build/default/generated.cpp", "#include \"../../../outside.h\"\n");
    tree.Write(".hidden/file.cpp", "#include \"../../outside.h\"\n");

    const std::set<std::string> expected = {
        "display/blt.cpp:1 ../board/board.h",
        "icd/glstate/enable.cpp:2 ../../display/DAV9.h",
        "icd/glstate/enable.cpp:3 kvx/../../board/board.h",
        "icd/glstate/enable.cpp:4 ../../platform/ddi/engine.h",
        "include/kvx/packets.h:2 ../../board/board.h",
    };
    const auto violations = CheckRelativeIncludes(tree.root());
    EXPECT_EQ(Keys(violations), expected) << Report(violations);
}

} // namespace
