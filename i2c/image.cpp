// How the platform's loader finds this driver: the image "kvxi2c.sys" with its DriverEntry.
#include "kvxi2c.h"
#include "platform/kernel/system.h"

namespace kvxi2c {

void RegisterImage() {
    plat::RegisterImage(
        u"kvxi2c.sys",
        plat::ImageExports{{{"DriverEntry", reinterpret_cast<PVOID>(&DriverEntry)}}});
}

} // namespace kvxi2c
