// Compiled by the layering checks (tests/CMakeLists.txt) with the include folders of one target:
// it includes the header named by KVX_PROBE_HEADER, which that target must, or must not, reach.
#include KVX_PROBE_HEADER
