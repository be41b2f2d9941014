// The source checks of include_rules.h: an include scanner, the relative-include rule and the
// tiers of icd/.
#include "tests/layering/include_rules.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string_view>

namespace fs = std::filesystem;

namespace kvxtest::layering {

namespace {

// One include directive as it stands in the source. The path is not resolved here: each check
// resolves it by its own rule. `quoted` matters only to the tier check, while the relative-include
// check judges both forms.
struct Include {
    int line;
    bool quoted; // "x" rather than <x>
    std::string path;
};

// The extension is compared exactly and with its case, so `x.h` is a source, while `x.H` or a file
// without an extension is not scanned.
bool IsSource(const fs::path& file) {
    static constexpr std::array<std::string_view, 6> kExtensions = {".h",  ".hpp", ".c",
                                                                    ".cc", ".cpp", ".inc"};
    const std::string ext = file.extension().string();
    return std::find(kExtensions.begin(), kExtensions.end(), ext) != kExtensions.end();
}

// Works on the raw text line by line, without preprocessing, so an include under an inactive `#if`
// is listed like any other.
std::vector<Include> ScanIncludes(const fs::path& file) {
    // The anchor lets only blanks stand before the `#`, so `  #  include "x.h"` matches and a line
    // starting with `//` does not. Group 1 is the opening mark and group 2 the path. An include
    // that names a macro has neither mark and is passed over.
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
    std::vector<Include> includes;
    std::ifstream in(file);
    std::string text;
    std::smatch match;
    // Lines count from 1, which leaves 0 free for a violation that concerns a whole file.
    for (int line = 1; std::getline(in, text); ++line) {
        if (std::regex_search(text, match, kInclude)) {
            includes.push_back({line, match[1] == "\"", match[2]});
        }
    }
    return includes;
}

// Gives '/' separators on every platform, which the tier tables and the expected lists of the
// tests rely on.
std::string Generic(const fs::path& path) {
    return path.generic_string();
}

// Whether `path` (normalised) lies inside `folder` (normalised).
bool Inside(const fs::path& path, const fs::path& folder) {
    // A purely textual test that never touches the disk: `icd/a.h` against `icd` gives `a.h`, and
    // `board/b.h` against `icd` gives `../board/b.h`, which is outside. An empty result means no
    // relative path can be formed, and counts as outside too.
    const fs::path rel = path.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != "..";
}

// Compares whole path steps, so a name such as `a..b.h` is no parent step, while `sub/../x.h` has
// one even though it ends where it began.
bool HasParentStep(const std::string& include) {
    for (const fs::path& step : fs::path(include)) {
        if (step == "..") {
            return true;
        }
    }
    return false;
}

// The source files below `folder`, sorted, without build folders and hidden folders.
std::vector<fs::path> SourceFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    // The iterator is written out because skipping a folder and asking for the depth are calls on
    // the iterator, which a range-for would hide.
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory()) {
            // Depth 0 is an entry directly below `folder`. Only there does a name starting with
            // "build" mean build output; a deeper folder of that name is walked like any other.
            const bool topLevel = it.depth() == 0;
            if (name.starts_with('.') || (topLevel && name.starts_with("build"))) {
                // Has to come before the loop's increment, which would otherwise step into this
                // folder.
                it.disable_recursion_pending();
            }
            continue;
        }
        if (it->is_regular_file() && IsSource(it->path())) {
            files.push_back(it->path());
        }
    }
    // Directory order is unspecified; sorting makes the reports come out the same on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// ---- the tiers of icd/ ----------------------------------------------------------------------
// Paths below icd/. A new seam, base header or subsystem folder is added here and in
// docs/architecture.md together.
constexpr std::array<std::string_view, 1> kRecords = {"IcdTypes.h"};
// Entries are whole paths, not folders. A new header placed in spine/ without a line here is
// therefore classified as wiring, and the base services could not include it.
constexpr std::array<std::string_view, 6> kBase = {"spine/spine.h",    "spine/hooks.h",
                                                   "spine/proclist.h", "spine/immediate.h",
                                                   "spine/drawable.h", "spine/convert.h"};
// The family registry's implementation sits with its header.
constexpr std::array<std::string_view, 16> kSeams = {
    "families.h",         "families.cpp",      "spine/hw/hwcontext.h", "glstate/glstate.h",
    "glstate/onelight.h", "vertex/vertex.h",   "vertex/hwvertex.h",    "swrast/swrast.h",
    "swrast/swbuffer.h",  "dlist/dlist.h",     "hwpoints/hwpoints.h",  "hwpoints/hwpixels.h",
    "hwtris/hwtris.h",    "hwtris/fanstrip.h", "hwtris/hwvertex.h",    "hwtris/clip.h"};
// Deepest first, so that spine/hw/ is found before the wiring folder spine/.
constexpr std::array<std::string_view, 7> kSubsystemFolders = {
    "spine/hw", "glstate", "vertex", "swrast", "dlist", "hwpoints", "hwtris"};
// Covers only the files directly in it, see InFolder; a new folder below spine/ stays unplaced
// until it is listed.
constexpr std::string_view kWiringFolder = "spine";

template <size_t N> bool Listed(const std::array<std::string_view, N>& list, std::string_view p) {
    return std::find(list.begin(), list.end(), p) != list.end();
}

// The subsystem folder a path lies in, if any.
std::optional<std::string_view> SubsystemFolder(std::string_view path) {
    // The size test comes first so that the index of the '/' is in range. The '/' test stops a
    // mere prefix: `glstatex/file.cpp` starts with `glstate` but has an `x` where the slash must
    // be. Deeper folders still belong to the subsystem.
    for (std::string_view folder : kSubsystemFolders) {
        if (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/') {
            return folder;
        }
    }
    return std::nullopt;
}

// Accepts direct children only. For `spine/entry.h` the search starts after the first slash and
// finds no other; for `spine/other/file.cpp` it finds the one after `other`, so the path is
// refused.
bool InFolder(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/' &&
           path.find('/', folder.size() + 1) == std::string_view::npos;
}

// The words are worded to fit into the reason sentence of CheckIcdTiers. The switch has no
// default, so a compiler that warns about unhandled enumerators points here when a tier is added.
const char* TierName(IcdTier tier) {
    switch (tier) {
    case IcdTier::Records:
        return "the records";
    case IcdTier::Base:
        return "a base service";
    case IcdTier::Seam:
        return "a seam";
    case IcdTier::Subsystem:
        return "a subsystem file";
    case IcdTier::Wiring:
        return "a wiring file";
    case IcdTier::Unplaced:
        break;
    }
    return "an unplaced file";
}

} // namespace

std::string Describe(const Violation& v) {
    return v.file + ":" + std::to_string(v.line) + ": #include \"" + v.include + "\": " + v.reason;
}

std::vector<Violation> CheckRelativeIncludes(const fs::path& root) {
    const fs::path base = root.lexically_normal();
    // Shared by all files of the walk, so that the disk is asked once per folder rather than once
    // per include.
    std::map<fs::path, bool> hasLists; // folder -> holds a CMakeLists.txt
    // Climbs from the file's own folder and stops at the first one with a CMakeLists.txt, so the
    // deepest target wins: for platform/ddi/engine.cpp, with a list only in platform/, the answer
    // is platform/.
    auto targetFolder = [&](const fs::path& file) {
        const fs::path rel = file.lexically_relative(base);
        fs::path folder = file.parent_path();
        while (Inside(folder, base)) {
            auto [it, added] = hasLists.try_emplace(folder, false);
            if (added) {
                it->second = fs::exists(folder / "CMakeLists.txt");
            }
            if (it->second) {
                return folder;
            }
            folder = folder.parent_path();
        }
        return base / *rel.begin(); // the top-level folder
    };

    std::vector<Violation> violations;
    for (const fs::path& file : SourceFiles(base)) {
        for (const Include& inc : ScanIncludes(file)) {
            if (!HasParentStep(inc.path)) {
                continue;
            }
            // As the compiler looks: beside the including file first; a path found there must
            // stay in the owner's folder. Else it is looked up in the include folders, and a path
            // that climbs above its own start leaves whichever folder it is found in.
            const fs::path beside = (file.parent_path() / inc.path).lexically_normal();
            const fs::path owner = targetFolder(file.lexically_normal());
            // Both sides work on normalised paths, so detours do not hide a climb:
            // `kvx/../../board/board.h` becomes `../board/board.h` and leaves, while
            // `sub/../blt.h` becomes `blt.h` and stays, even if `sub` does not exist.
            const bool leaves = fs::exists(beside)
                                    ? !Inside(beside, owner)
                                    : *fs::path(inc.path).lexically_normal().begin() == "..";
            if (leaves) {
                violations.push_back({Generic(file.lexically_relative(base)), inc.line, inc.path,
                                      "a relative include leaves the target's folder " +
                                          Generic(owner.lexically_relative(base)) +
                                          "/: include it by its path below an include folder"});
            }
        }
    }
    return violations;
}

// The exact lists are asked before the folder rules, because listed files lie in those same
// folders: spine/spine.h would otherwise be wiring, and glstate/glstate.h a plain subsystem file.
// The path must be relative to icd/ and use '/'.
IcdTier ClassifyIcdFile(const std::string& path) {
    if (Listed(kRecords, path)) {
        return IcdTier::Records;
    }
    if (Listed(kBase, path)) {
        return IcdTier::Base;
    }
    if (Listed(kSeams, path)) {
        return IcdTier::Seam;
    }
    if (SubsystemFolder(path)) {
        return IcdTier::Subsystem;
    }
    if (InFolder(path, kWiringFolder)) {
        return IcdTier::Wiring;
    }
    return IcdTier::Unplaced;
}

// Judges direct includes only. What an included header pulls in is judged when the walk reaches
// that header.
std::vector<Violation> CheckIcdTiers(const fs::path& icd) {
    const fs::path base = icd.lexically_normal();
    std::vector<Violation> violations;
    for (const fs::path& file : SourceFiles(base)) {
        const std::string path = Generic(file.lexically_relative(base));
        const IcdTier tier = ClassifyIcdFile(path);
        if (tier == IcdTier::Unplaced) {
            violations.push_back({path, 0, "", "the file sits in no tier of icd/"});
            continue;
        }
        if (tier == IcdTier::Wiring) {
            continue; // the wiring files include every subsystem
        }
        // Empty for a file outside the subsystem folders, such as families.h. An empty value
        // differs from every folder, so such a seam may not include any subsystem's own header.
        const std::optional<std::string_view> own = SubsystemFolder(path);
        for (const Include& inc : ScanIncludes(file)) {
            if (!inc.quoted) {
                continue;
            }
            // As the compiler looks: beside the including file first, then below icd/.
            std::optional<std::string> target;
            // The first hit wins. From spine/hw/, `hwpick.h` is found beside the file;
            // `glstate/texture.h` is not there and is found below icd/. The Inside test drops a
            // candidate that a ".." carries out of the driver.
            for (const fs::path& candidate : {file.parent_path() / inc.path, base / inc.path}) {
                const fs::path normal = candidate.lexically_normal();
                if (Inside(normal, base) && fs::exists(normal)) {
                    target = Generic(normal.lexically_relative(base));
                    break;
                }
            }
            if (!target) {
                continue; // include/ or the platform: the target's include folders decide
            }
            const IcdTier reached = ClassifyIcdFile(*target);
            if (reached == IcdTier::Records || reached == IcdTier::Base ||
                reached == IcdTier::Unplaced) {
                continue; // an unplaced file is reported by itself
            }
            std::string reason;
            // Only a seam, a subsystem file or the wiring can be reached at this point, and the
            // two lowest tiers may include none of them.
            if (tier == IcdTier::Records || tier == IcdTier::Base) {
                reason = std::string(TierName(tier)) +
                         " includes only the records and the base "
                         "services, not " +
                         TierName(reached) + " (" + *target + ")";
            } else if (reached == IcdTier::Wiring) {
                reason = "a subsystem folder never includes the wiring (" + *target + ")";
            } else if (reached == IcdTier::Subsystem && SubsystemFolder(*target) != own) {
                reason = "another subsystem's own header (" + *target +
                         "): reach that subsystem through its seam";
            }
            // An empty reason means the include is allowed: a seam reached from a seam or
            // subsystem file, or a header of the file's own subsystem folder.
            if (!reason.empty()) {
                violations.push_back({path, inc.line, inc.path, reason});
            }
        }
    }
    return violations;
}

} // namespace kvxtest::layering
