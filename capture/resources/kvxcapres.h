// "kvxcapres.lrc", the resource library the capture driver loads for its dialog templates and
// texts. It lies outside the driver set: this one is the project's, a module without code whose
// resources are tables (the Format, Source and Monitor templates laid out from the controls the
// driver's dialogs drive, the texts of the Video for Windows error numbers, and texts 1 and 2 of
// the driver's message box).
#pragma once

namespace kvxcapres {

// Registers the module image "kvxcapres.lrc" and its resources, so that LoadLibrary finds it.
void RegisterLibrary();
// Removes both again (a system without the library: the driver's first open fails).
void UnregisterLibrary();

} // namespace kvxcapres
