// The registry of procedure families (families.h): a list the families join while the driver's
// image is initialised, and the lookup of a procedure's name.
#include "families.h"

namespace {

// Constant-initialised, so it is empty before the first registration runs, whatever the order
// in which the files' initialisers run.
constinit const __GLFamily* gFirstFamily = nullptr;

} // namespace

const __GLFamily* __glFirstFamily() {
    return gFirstFamily;
}

void __glRegisterFamily(__GLFamily* family) {
    family->next = gFirstFamily;
    gFirstFamily = family;
}

const char* __glFamilyProcName(__GLAnyProc proc) {
    for (const __GLFamily* family = gFirstFamily; family != nullptr; family = family->next) {
        for (std::size_t i = 0; i < family->count; ++i) {
            if (family->procAt(i) == proc) {
                return family->nameAt(i);
            }
        }
    }
    return nullptr;
}
