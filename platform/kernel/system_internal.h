// Private to the system object: the per-part reset procedures that ResetSystem() runs, and the
// ASCII case folding shared by the registry, the namespace and the image table.
#pragma once

#include <string>
#include <string_view>

namespace plat::internal {

void ResetPoolFaults();
void ResetRegistry();
void ResetNamespace();
void ResetProcesses();
void ResetImages();
void ResetMiniports();

// Folds a name to upper case (ASCII letters only) so that lookups ignore case; the kernel's
// own name comparison upcases as well, which also decides the enumeration order.
inline std::u16string FoldName(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
    }
    return folded;
}

} // namespace plat::internal
