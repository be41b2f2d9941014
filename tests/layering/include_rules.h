// The include rules the compiler's include folders cannot enforce, checked on the sources:
// - a relative include ("../x.h") never leaves the folder of the target that owns the file;
// - inside the OpenGL driver, every file sits in a tier (records, base services, seams,
//   subsystems, wiring) and includes only what its tier may (docs/architecture.md, "The tiers of
//   icd/").
// Each check walks a source tree and answers the includes that break a rule; an empty answer is a
// clean tree. The tests run them on the repository and on small planted trees.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kvxtest::layering {

struct Violation {
    std::string file; // below the root, with '/' separators
    int line = 0;
    std::string include; // as written between the quotes or brackets
    std::string reason;
};

// Prints "file:line: #include "x": reason".
std::string Describe(const Violation& violation);

// Every include whose path has a ".." step that, taken from the including file's folder, leads
// out of the folder of the target that owns the file: the nearest folder above it with a
// CMakeLists.txt (a file with no such folder below the root belongs to its top-level folder).
// Build folders and folders whose name starts with '.' are not walked.
std::vector<Violation> CheckRelativeIncludes(const std::filesystem::path& root);

// The tiers of the OpenGL driver's files, by path below icd/.
enum class IcdTier { Records, Base, Seam, Subsystem, Wiring, Unplaced };
IcdTier ClassifyIcdFile(const std::string& pathBelowIcd);

// Every include of a file below `icd` (the driver's folder) that its tier may not make, and every
// file that sits in no tier (a new folder or top-level file must be placed first).
std::vector<Violation> CheckIcdTiers(const std::filesystem::path& icd);

} // namespace kvxtest::layering
