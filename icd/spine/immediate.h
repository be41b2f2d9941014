// The implementations behind the procedure table's slots: one __glImm procedure per command of
// KVX_GL_PROC_LIST, with the slot's signature. Each lives in the folder of its area.
#pragma once

#include "IcdTypes.h"

#define KVX_GL_IMM_DECLARE(Name, Result, Params) Result __glImm##Name Params;
KVX_GL_PROC_LIST(KVX_GL_IMM_DECLARE)
#undef KVX_GL_IMM_DECLARE
