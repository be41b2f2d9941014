// The registry of procedure families: every registered family walked (names unique, procedures
// distinct, one name per procedure across the registry), and each family's index function
// checked against its names: for every combination of the state it takes, the entry it picks is
// named for that state. The expected names are spelled here from the state, one suffix per
// switch in the names' order, independently of the tables.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "icd/families.h"
#include "icd/hwpoints/hwpoints.h"
#include "icd/hwtris/clip.h"
#include "icd/hwtris/hwtris.h"
#include "icd/spine/hw/hwpick.h"
#include "icd/swrast/swrast.h"

namespace {

std::map<std::string, const __GLFamily*> RegisteredFamilies() {
    std::map<std::string, const __GLFamily*> families;
    for (const __GLFamily* f = __glFirstFamily(); f != nullptr; f = f->next) {
        EXPECT_TRUE(families.emplace(f->name, f).second) << "registered twice: " << f->name;
    }
    return families;
}

TEST(Families, EveryFamilyIsRegisteredWithDistinctNamedProcedures) {
    const auto families = RegisteredFamilies();
    const std::set<std::string> expected = {"__glHwRenderPoints",
                                            "__glHwRenderLines",
                                            "__glHwRenderLineStrip",
                                            "point and line singles",
                                            "__glHwRenderTriangles",
                                            "__glHwRenderQuads",
                                            "__glHwRenderQuadStrip",
                                            "__glHwRenderPolygon",
                                            "__glHwClipPolygon",
                                            "__glHwRenderTriangleFan",
                                            "__glHwRenderTriangleFanAsList",
                                            "__glHwRenderTriangleStrip",
                                            "__glHwRenderTriangleStripAsList",
                                            "__glHwBegin",
                                            "__glHwFallback",
                                            "__glHwEnd",
                                            "__glHwVertex2f",
                                            "__glHwVertex3f",
                                            "__glHwVertex4f",
                                            "polygon decomposition",
                                            "__glLightVertex",
                                            "texture-coordinate procedures",
                                            "__glHwClipLine",
                                            "__glHwClipInterp",
                                            "__glCompile",
                                            "__glExec",
                                            "__glExecVertex",
                                            "__glHwExecVertexClip",
                                            "__glHwExecVertex",
                                            "generic vertex states",
                                            "generic Begin, End and completion",
                                            "__glClipInterp",
                                            "__glSwStoreRGBA",
                                            "__glSwFetchRGBA",
                                            "__glSwClearRGBA",
                                            "__glSwStoreIndex",
                                            "__glSwFetchIndex",
                                            "__glSwClearIndex",
                                            "__glSwDepthPixel16",
                                            "__glSwDepthPixel32",
                                            "__glSwDepthSpan16",
                                            "__glSwDepthMaskedSpan16",
                                            "__glSwDepthSpan32",
                                            "__glSwDepthMaskedSpan32",
                                            "__glSwStoreFragment",
                                            "__glSwBlend",
                                            "__glSwBlendFactor",
                                            "__glSwTexEnv",
                                            "__glSwTexFilter",
                                            "__glSwSample",
                                            "__glHwReadPixel",
                                            "__glHwDrawPixel"};
    std::set<std::string> names;
    for (const auto& [name, family] : families) {
        names.insert(name);
    }
    EXPECT_EQ(names, expected);

    // Across the registry a name stands for one procedure and a procedure has one name: the
    // chip fan and strip tables hold the list form's two-sided procedures under the list names.
    std::map<std::string, __GLAnyProc> procByName;
    std::map<__GLAnyProc, std::string> nameByProc;
    for (const auto& [familyName, family] : families) {
        SCOPED_TRACE(familyName);
        ASSERT_GT(family->count, 0u);
        std::set<std::string> familyNames;
        std::set<__GLAnyProc> familyProcs;
        for (size_t i = 0; i < family->count; ++i) {
            const char* name = family->nameAt(i);
            const __GLAnyProc proc = family->procAt(i);
            ASSERT_NE(name, nullptr) << "entry " << i;
            ASSERT_NE(proc, nullptr) << name;
            EXPECT_TRUE(familyNames.insert(name).second) << "name twice: " << name;
            EXPECT_TRUE(familyProcs.insert(proc).second) << "procedure twice: " << name;
            const auto [byName, newName] = procByName.emplace(name, proc);
            EXPECT_TRUE(newName || byName->second == proc) << name << " names two procedures";
            const auto [byProc, newProc] = nameByProc.emplace(proc, name);
            EXPECT_TRUE(newProc || byProc->second == name)
                << name << " and " << byProc->second << " are one procedure";
            EXPECT_STREQ(__glFamilyProcName(proc), byProc->second.c_str());
        }
    }
}

TEST(Families, ProcedureNamesComeFromTheRegistry) {
    EXPECT_STREQ(__glProcName(__glHwRenderQuadsProcs[7].proc), "__glHwRenderQuadsDepthTex");
    EXPECT_STREQ(__glProcName(__glHwClipProcs[9].proc), "__glHwClipPolygonDepthUserPlanes");
    EXPECT_STREQ(__glProcName(__glHwBeginAntialias), "__glHwBeginAntialias");
    EXPECT_STREQ(__glProcName(__glHwFallbackQuadStrip), "__glHwFallbackQuadStrip");
    EXPECT_STREQ(__glProcName(__glHwRenderLineStripStipple), "__glHwRenderLineStripStipple");
    // A procedure no family holds has no name.
    EXPECT_EQ(__glProcName(__glHwPickProcs), nullptr);
}

// A family's index function against its names: for every combination of its switches, the
// entry it picks carries the expected name, and every entry is picked by some combination.
template <typename Table>
void CheckIndexedNames(const Table& table, int switches,
                       const std::function<GLuint(const std::vector<bool>&)>& index,
                       const std::function<std::string(const std::vector<bool>&)>& expectedName) {
    std::set<GLuint> reached;
    for (int bits = 0; bits < (1 << switches); ++bits) {
        std::vector<bool> on(switches);
        for (int i = 0; i < switches; ++i) {
            on[i] = (bits >> i & 1) != 0;
        }
        const GLuint v = index(on);
        ASSERT_LT(v, table.size()) << "switches 0x" << std::hex << bits;
        reached.insert(v);
        EXPECT_EQ(table[v].name, expectedName(on)) << "switches 0x" << std::hex << bits;
        EXPECT_STREQ(__glProcName(table[v].proc), table[v].name);
    }
    EXPECT_EQ(reached.size(), table.size()) << "entries no state picks";
}

std::string Suffixes(const std::vector<bool>& on, const std::vector<const char*>& suffixes) {
    std::string name;
    for (size_t i = 0; i < suffixes.size(); ++i) {
        name += on[i] ? suffixes[i] : "";
    }
    return name;
}

TEST(Families, IndexFunctionsPickTheEntryNamedForTheState) {
    // Points and lines: one suffix per switch, in the order Depth, Tex, Fog, Atten.
    CheckIndexedNames(
        __glHwRenderPointsProcs, 4,
        [](const auto& on) { return __glHwRenderPointsIndex(on[0], on[1], on[2], on[3]); },
        [](const auto& on) {
            return "__glHwRenderPoints" + Suffixes(on, {"Depth", "Tex", "Fog", "Atten"});
        });
    for (const auto& [table, base] :
         {std::pair{&__glHwRenderLinesProcs, "__glHwRenderLines"},
          std::pair{&__glHwRenderLineStripProcs, "__glHwRenderLineStrip"}}) {
        CheckIndexedNames(
            *table, 3, [](const auto& on) { return __glHwRenderLinesIndex(on[0], on[1], on[2]); },
            [base = std::string(base)](const auto& on) {
                return base + Suffixes(on, {"Depth", "Tex", "Fog"});
            });
    }

    // The triangle class: two-sided lighting replaces texturing and fog; the chip fan and strip
    // tables take the list form's two-sided procedures.
    auto tri = [](const auto& on) { return __glHwRenderTriIndex(on[0], on[1], on[2], on[3]); };
    auto triName = [](std::string base, std::string twoSidedBase) {
        return [base, twoSidedBase](const std::vector<bool>& on) {
            return on[3] ? twoSidedBase + (on[0] ? "Depth" : "") + "TwoSided"
                         : base + Suffixes(on, {"Depth", "Tex", "Fog"});
        };
    };
    // GL_TRIANGLES and clip-and-emit: a fifth switch, the projective flag, overrides the others
    // but the depth test.
    auto projectiveName = [](std::string base, auto stateName) {
        return [base, stateName](const std::vector<bool>& on) {
            return on[4] ? base + (on[0] ? "Depth" : "") + "Projective" : stateName(on);
        };
    };
    // Every list-writing triangle family has the two projective members.
    const std::pair<const __GLFamilyTable<__GLContextProc, 12>*, const char*> projectiveTris[] = {
        {&__glHwRenderTrianglesProcs, "__glHwRenderTriangles"},
        {&__glHwRenderQuadsProcs, "__glHwRenderQuads"},
        {&__glHwRenderQuadStripProcs, "__glHwRenderQuadStrip"},
        {&__glHwRenderPolygonProcs, "__glHwRenderPolygon"},
        {&__glHwListFanProcs, "__glHwRenderTriangleFanAsList"},
        {&__glHwListStripProcs, "__glHwRenderTriangleStripAsList"},
    };
    for (const auto& [table, base] : projectiveTris) {
        SCOPED_TRACE(base);
        CheckIndexedNames(
            *table, 5,
            [tri](const auto& on) { return on[4] ? __glHwProjectiveIndex(on[0]) : tri(on); },
            projectiveName(base, triName(base, base)));
    }
    // The chip fan and strip tables: eight members, the list form's two-sided ones in slots 4, 9.
    const std::pair<const __GLHwFanStripTable*, std::pair<const char*, const char*>> chip[] = {
        {&__glHwChipFanProcs, {"__glHwRenderTriangleFan", "__glHwRenderTriangleFanAsList"}},
        {&__glHwChipStripProcs, {"__glHwRenderTriangleStrip", "__glHwRenderTriangleStripAsList"}},
    };
    for (const auto& [table, bases] : chip) {
        SCOPED_TRACE(bases.first);
        CheckIndexedNames(*table, 4, tri, triName(bases.first, bases.second));
    }

    // Clip-and-emit: user or scissor planes replace texturing and fog.
    CheckIndexedNames(
        __glHwClipProcs, 5,
        [](const auto& on) {
            return on[4] ? __glHwProjectiveIndex(on[0])
                         : __glHwClipIndex(on[0], on[1], on[2], on[3]);
        },
        projectiveName("__glHwClipPolygon", [](const auto& on) {
            return std::string("__glHwClipPolygon") +
                   (on[3] ? std::string(on[0] ? "Depth" : "") + "UserPlanes"
                          : Suffixes(on, {"Depth", "Tex", "Fog"}));
        }));

    // The hardware clip interpolators: Smooth, Fog, Tex in the names' order.
    CheckIndexedNames(
        __glHwClipInterpProcs, 3,
        [](const auto& on) { return __glHwClipInterpIndex(on[0], on[1], on[2]); },
        [](const auto& on) {
            return "__glHwClipInterp" + Suffixes(on, {"Smooth", "Fog", "Tex"});
        });

    CheckIndexedNames(
        __glHwBeginProcs, 2, [](const auto& on) { return __glHwBeginIndex(on[0], on[1]); },
        [](const auto& on) {
            return "__glHwBegin" + Suffixes(on, {"General", "Antialias"});
        });
}

} // namespace
