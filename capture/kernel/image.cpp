// How the platform's loader finds this driver: the image "kvxcap.sys" with its DriverEntry.
#include "kvxcap.h"
#include "platform/kernel/system.h"

namespace kvxcap {

void RegisterImage() {
    plat::RegisterImage(
        u"kvxcap.sys",
        plat::ImageExports{{{"DriverEntry", reinterpret_cast<PVOID>(&DriverEntry)}}});
}

} // namespace kvxcap
