// Colour translations of the stand-in engine: building trivial and table XLATEOBJs and
// translating one colour through either (XLATEOBJ_iXlate).
//
// An EngXlate's pulXlate points into its own table, so an EngXlate must not be copied after
// InitTableXlate (the copy would point into the original's table).
#include "engine.h"

namespace plat {

void InitTrivialXlate(EngXlate& xlate) {
    xlate.iUniq = 0;
    xlate.flXlate = XO_TRIVIAL;
    xlate.iSrcType = 0;
    xlate.iDstType = 0;
    xlate.table.clear();
    xlate.cEntries = 0;
    xlate.pulXlate = nullptr;
}

void InitTableXlate(EngXlate& xlate, const std::vector<ULONG>& table) {
    xlate.iUniq = 0;
    xlate.flXlate = XO_TABLE;
    xlate.iSrcType = 0;
    xlate.iDstType = 0;
    xlate.table = table;
    xlate.cEntries = static_cast<ULONG>(xlate.table.size());
    xlate.pulXlate = xlate.table.empty() ? nullptr : xlate.table.data();
}

} // namespace plat

// A trivial translation (or none at all) returns the colour unchanged. A table translation
// returns the table entry, and 0 for an index past the table's end rather than reading beyond
// it. Any other kind of translation is treated as trivial.
ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
    if (pxlo == nullptr || (pxlo->flXlate & XO_TRIVIAL) != 0 || (pxlo->flXlate & XO_TABLE) == 0) {
        return iColor;
    }
    if (pxlo->pulXlate == nullptr || iColor >= pxlo->cEntries) {
        return 0;
    }
    return pxlo->pulXlate[iColor];
}
