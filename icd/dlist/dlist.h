// The display lists' services that the state machine calls: the list-state defaults and the
// release of a context's list namespace. Named placeholders until the display lists are built.
#pragma once

#include "spine/IcdTypes.h"

// Sets listBase to 0 and clears the namespace, the list being compiled and the write cursor.
void __glInitDisplayListState(__GLContext* gc);
// Lowers the namespace's reference count and frees it at 0; a context without one is left alone.
void __glReleaseListNamespace(__GLContext* gc);
