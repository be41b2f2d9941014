// Texture objects and their names: the object record and its defaults, the four default objects
// of every context, the namespace that maps names to objects (shared by reference count between
// contexts that share lists), the process-wide pages its nodes come from, and glGenTextures,
// glDeleteTextures, glBindTexture, glPrioritizeTextures, glAreTexturesResident and glIsTexture.
//
// Names and objects:
// - A name is handed out by glGenTextures (it enters the range list) and gets its object at its
//   first bind. A name bound without being generated is entered in the range list too, so that
//   glGenTextures never hands out a name that is in use.
// - An object is referenced once by its namespace entry and once per binding. glDeleteTextures
//   removes the name at once; an object still bound somewhere lives on by its bindings only, and
//   the last unbind frees it. The name can then be handed out again for a new object.
// - The namespaces, the name pages and the objects' reference counts are touched by whichever
//   thread issues a texture command, so all of them are guarded by one process-wide lock. A
//   texture object's images are not: contexts sharing objects must not change one from two
//   threads at once.
#include <cstring>
#include <mutex>

#include "glstate/glstate.h"
#include "glstate/texture.h"
#include "spine/hooks.h"
#include "spine/spine.h"

static_assert(sizeof(void*) != 4 || sizeof(__GLTextureNamePage) <= 4096,
              "a name page is one virtual page");

namespace {

std::mutex gTextureNameLock;
using Guard = std::lock_guard<std::mutex>;

// ---- node pages (under the lock)
// -----------------------------------------------------------------
__GLTextureNamePage::Entry* TakeEntry() {
    __GLTextureNamePage* page = __glProcess().currentNamePage;
    if (page == nullptr || page->taken == __GL_TEXTURE_NAME_PAGE_NODES) {
        page = static_cast<__GLTextureNamePage*>(__glCalloc(1, sizeof(__GLTextureNamePage)));
        if (page == nullptr) {
            return nullptr;
        }
        __glProcess().currentNamePage = page;
    }
    __GLTextureNamePage::Entry* entry = &page->entries[page->taken++];
    std::memset(entry, 0, sizeof(*entry));
    entry->node.page = page; // the page pointer leads both kinds of entry
    return entry;
}

void FreePageIfDone(__GLTextureNamePage* page) {
    if (page == nullptr || page->released != page->taken) {
        return;
    }
    if (page == __glProcess().currentNamePage) {
        __glProcess().currentNamePage = nullptr;
    }
    __glFree(page);
}

void ReleaseEntry(__GLTextureNamePage* page) {
    if (++page->released != page->taken) {
        return;
    }
    // Every entry taken so far is back: the page starts over, or goes if it is not current.
    page->taken = 0;
    page->released = 0;
    if (page != __glProcess().currentNamePage) {
        __glFree(page);
    }
}

__GLTextureNameRange* NewRange(GLuint first, GLuint count, __GLTextureNameRange* next) {
    __GLTextureNamePage::Entry* entry = TakeEntry();
    if (entry == nullptr) {
        return nullptr;
    }
    __GLTextureNameRange* range = &entry->range;
    range->first = first;
    range->count = count;
    range->next = next;
    return range;
}

// ---- names (under the lock) ---------------------------------------------------------------------
// The link that holds the name's node, after moving the node to the front of its bucket.
__GLTextureNameNode** FindLink(__GLTextureNamespace* ns, GLuint name) {
    if (ns == nullptr || ns->buckets == nullptr) {
        return nullptr;
    }
    __GLTextureNameNode** head = &ns->buckets[name % __GL_TEXTURE_NAME_BUCKETS];
    __GLTextureNameNode** link = head;
    while (*link != nullptr && (*link)->name != name) {
        link = &(*link)->next;
    }
    if (*link == nullptr) {
        return nullptr;
    }
    __GLTextureNameNode* node = *link;
    *link = node->next;
    node->next = *head;
    *head = node;
    return head;
}

bool AddName(__GLTextureNamespace* ns, GLuint name, __GLTextureObject* object) {
    if (ns == nullptr) {
        return false;
    }
    if (ns->buckets == nullptr) {
        ns->buckets = static_cast<__GLTextureNameNode**>(
            __glCalloc(__GL_TEXTURE_NAME_BUCKETS, sizeof(__GLTextureNameNode*)));
        if (ns->buckets == nullptr) {
            return false;
        }
    }
    __GLTextureNamePage::Entry* entry = TakeEntry();
    if (entry == nullptr) {
        return false;
    }
    __GLTextureNameNode* node = &entry->node;
    node->name = name;
    node->object = object;
    __GLTextureNameNode** head = &ns->buckets[name % __GL_TEXTURE_NAME_BUCKETS];
    node->next = *head;
    *head = node;
    return true;
}

// Marks one name as in use in the ascending range list, joining it to its neighbours.
bool ReserveName(__GLTextureNamespace* ns, GLuint name) {
    __GLTextureNameRange* previous = nullptr;
    __GLTextureNameRange* next = ns->ranges;
    while (next != nullptr && next->first <= name) {
        if (std::uint64_t(name) < std::uint64_t(next->first) + next->count) {
            return true; // already in use
        }
        previous = next;
        next = next->next;
    }
    const bool joinsPrevious =
        previous != nullptr && std::uint64_t(previous->first) + previous->count == name;
    const bool joinsNext = next != nullptr && std::uint64_t(name) + 1 == next->first;
    if (joinsPrevious && joinsNext) {
        previous->count += 1 + next->count;
        previous->next = next->next;
        ReleaseEntry(next->page);
    } else if (joinsPrevious) {
        previous->count += 1;
    } else if (joinsNext) {
        next->first = name;
        next->count += 1;
    } else {
        __GLTextureNameRange* range = NewRange(name, 1, next);
        if (range == nullptr) {
            return false;
        }
        (previous != nullptr ? previous->next : ns->ranges) = range;
    }
    return true;
}

void FreeTextureObject(__GLContext* gc, __GLTextureObject* object) {
    __glFreeTextureStorage(&object->state);
    if (__glHwHooks.FreeTextureRecord != nullptr) {
        __glHwHooks.FreeTextureRecord(gc, object);
    }
    __glFree(object);
}

void DropReference(__GLContext* gc, __GLTextureObject* object) {
    if (--object->refCount == 0) {
        FreeTextureObject(gc, object);
    }
}

// Removes a name: its node goes at once, its object when no binding holds it any more.
bool DeleteName(__GLContext* gc, GLuint name) {
    __GLTextureNameNode** link = FindLink(gc->textureNamespace, name);
    if (link == nullptr) {
        return false;
    }
    __GLTextureNameNode* node = *link;
    *link = node->next;
    __GLTextureObject* object = node->object;
    ReleaseEntry(node->page);
    DropReference(gc, object);
    return true;
}

// Takes [first, first + count) out of the range list and deletes the names that lie in it.
void FreeTextureNames(__GLContext* gc, GLuint first, GLuint count) {
    __GLTextureNamespace* ns = gc->textureNamespace;
    if (ns == nullptr) {
        return;
    }
    const std::uint64_t end = std::uint64_t(first) + count;
    __GLTextureNameRange** link = &ns->ranges;
    while (*link != nullptr) {
        __GLTextureNameRange* range = *link;
        const std::uint64_t rangeEnd = std::uint64_t(range->first) + range->count;
        if (rangeEnd <= first) {
            link = &range->next;
            continue;
        }
        if (range->first >= end) {
            break;
        }
        // A range reaching past both ends keeps its front and gets a node for its tail: take
        // that node first, so that without one nothing is changed.
        __GLTextureNameRange* tail = nullptr;
        if (range->first < first && rangeEnd > end) {
            tail = NewRange(GLuint(end), GLuint(rangeEnd - end), range->next);
            if (tail == nullptr) {
                __glRecordError(gc, GL_OUT_OF_MEMORY);
                return;
            }
        }
        const std::uint64_t from = range->first > first ? range->first : first;
        const std::uint64_t to = rangeEnd < end ? rangeEnd : end;
        for (std::uint64_t name = from; name < to; ++name) {
            DeleteName(gc, GLuint(name));
        }
        if (range->first < first) {
            range->count = first - range->first;
            if (tail != nullptr) {
                range->next = tail;
            }
            link = &range->next;
        } else if (rangeEnd <= end) {
            *link = range->next;
            ReleaseEntry(range->page);
        } else {
            range->count = GLuint(rangeEnd - end);
            range->first = GLuint(end);
            break;
        }
    }
}

// Hands out n consecutive names above the first range, filling the first gap that holds them;
// false when they do not fit below 2^31 or without memory.
bool GenerateNames(__GLTextureNamespace* ns, GLuint n, GLuint* first) {
    if (ns->ranges == nullptr) {
        __GLTextureNameRange* range = NewRange(1, n, nullptr);
        if (range == nullptr) {
            return false;
        }
        ns->ranges = range;
        *first = 1;
        return true;
    }
    __GLTextureNameRange* range = ns->ranges;
    std::uint64_t candidate = std::uint64_t(range->first) + range->count;
    for (;;) {
        if (candidate + n - 1 > 0x7FFFFFFFu) {
            return false; // the names would not be positive 32-bit numbers
        }
        const std::uint64_t end = candidate + n;
        __GLTextureNameRange* next = range->next;
        if (next != nullptr && next->first <= end) {
            if (next->first == end) {
                range->count += n + next->count;
                range->next = next->next;
                ReleaseEntry(next->page);
                break;
            }
            range = next;
            candidate = std::uint64_t(range->first) + range->count;
            continue;
        }
        range->count += n;
        break;
    }
    *first = GLuint(candidate);
    return true;
}

// ---- binding
// ---------------------------------------------------------------------------------------
void SaveLiveCopy(__GLContext* gc, GLint t, __GLTextureObject* object) {
    const __GLTexParams& p = gc->texParams[t];
    __GLTextureState& s = object->state;
    s.wrapS = p.wrapS;
    s.wrapT = p.wrapT;
    s.minFilter = p.minFilter;
    s.magFilter = p.magFilter;
    std::memcpy(s.borderColor, p.borderColor, sizeof(s.borderColor));
    s.name = p.name;
    s.priority = p.priority;
}

void LoadLiveCopy(__GLContext* gc, GLint t, const __GLTextureObject* object) {
    __GLTexParams& p = gc->texParams[t];
    const __GLTextureState& s = object->state;
    p.wrapS = s.wrapS;
    p.wrapT = s.wrapT;
    p.minFilter = s.minFilter;
    p.magFilter = s.magFilter;
    std::memcpy(p.borderColor, s.borderColor, sizeof(p.borderColor));
    p.name = s.name;
    p.priority = s.priority;
}

// Whether the binding of target t holds a reference to the object: a named object's binding
// does, and so does a list's own texture, which is bound without a name. The context holds its
// default objects itself.
bool HoldsReference(const __GLContext* gc, GLint t, const __GLTextureObject* object) {
    if (object == &gc->defaultTextures[t]) {
        return false;
    }
    return object->state.name != 0 || (t == 1 && gc->listTextureBound);
}

} // namespace

// ---- namespaces
// ------------------------------------------------------------------------------------
__GLTextureNamespace* __glCreateTextureNamespace(__GLContext*) {
    auto* ns = static_cast<__GLTextureNamespace*>(__glCalloc(1, sizeof(__GLTextureNamespace)));
    if (ns != nullptr) {
        ns->refCount = 1;
    }
    return ns;
}

__GLTextureNamespace* __glReferenceTextureNamespace(__GLContext* source) {
    Guard guard(gTextureNameLock);
    __GLTextureNamespace* ns = source->textureNamespace;
    if (ns != nullptr) {
        ++ns->refCount;
    }
    return ns;
}

void __glReleaseTextureNamespace(__GLContext* gc) {
    __GLTextureNamespace* ns = gc->textureNamespace;
    if (ns == nullptr) {
        return;
    }
    gc->textureNamespace = nullptr;
    Guard guard(gTextureNameLock);
    if (--ns->refCount > 0) {
        return;
    }
    if (ns->buckets != nullptr) {
        for (int b = 0; b < __GL_TEXTURE_NAME_BUCKETS; ++b) {
            __GLTextureNameNode* node = ns->buckets[b];
            while (node != nullptr) {
                __GLTextureNameNode* next = node->next;
                FreeTextureObject(gc, node->object);
                ReleaseEntry(node->page);
                node = next;
            }
        }
        __glFree(ns->buckets);
    }
    for (__GLTextureNameRange* range = ns->ranges; range != nullptr;) {
        __GLTextureNameRange* next = range->next;
        ReleaseEntry(range->page);
        range = next;
    }
    __glFree(ns);
}

void __glFreeNameNodePage(__GLTextureNamePage* page) {
    Guard guard(gTextureNameLock);
    FreePageIfDone(page);
}

// ---- objects
// ---------------------------------------------------------------------------------------
__GLTextureObject* __glLookupTextureObject(__GLContext* gc, GLuint name) {
    Guard guard(gTextureNameLock);
    __GLTextureNameNode** link = FindLink(gc->textureNamespace, name);
    if (link == nullptr) {
        return nullptr;
    }
    __GLTextureObject* object = (*link)->object;
    ++object->refCount;
    return object;
}

void __glReleaseTextureObject(__GLContext* gc, __GLTextureObject* object) {
    Guard guard(gTextureNameLock);
    DropReference(gc, object);
}

__GLTextureObject* __glCreateNamedTexture(__GLContext* gc, GLuint name, GLint targetIndex) {
    auto* object = static_cast<__GLTextureObject*>(__glCalloc(1, sizeof(__GLTextureObject)));
    if (object == nullptr) {
        __glRecordError(gc, GL_OUT_OF_MEMORY);
        return nullptr;
    }
    __glInitTextureState(gc, targetIndex, &object->state);
    __glInitTextureObject(gc, object, name, targetIndex);

    __GLTextureObject* existing = nullptr;
    bool entered = false;
    {
        Guard guard(gTextureNameLock);
        __GLTextureNamespace* ns = gc->textureNamespace;
        // Another thread sharing the namespace may have entered the name meanwhile.
        if (__GLTextureNameNode** link = FindLink(ns, name)) {
            existing = (*link)->object;
            ++existing->refCount;
        } else if (ns != nullptr && ReserveName(ns, name) && AddName(ns, name, object)) {
            object->refCount = 2; // the namespace entry and the caller
            entered = true;
        }
    }
    if (entered) {
        return object;
    }
    FreeTextureObject(gc, object);
    if (existing == nullptr) {
        __glRecordError(gc, GL_OUT_OF_MEMORY);
    }
    return existing;
}

void __glInitTextureState(__GLContext* gc, GLint targetIndex, __GLTextureState* state) {
    state->owner = gc;
    state->wrapS = GL_REPEAT;
    state->wrapT = GL_REPEAT;
    state->minFilter = GL_NEAREST_MIPMAP_LINEAR;
    state->magFilter = GL_LINEAR;
    for (GLfloat& c : state->borderColor) {
        c = 0.0f;
    }
    state->name = 0;
    state->priority = 1.0f;
    state->chainBlock = GL_TRUE;
    const bool oneDimensional = targetIndex == 0 || targetIndex == 2;
    state->dimensions = oneDimensional ? 1 : 2;
    state->levelStore = targetIndex < 2 ? __glStoreTextureLevel : __glStoreProxyLevel;
    for (__GLTextureLevel& level : state->levels) {
        __glClearLevel(&level);
    }
}

void __glInitTextureObject(__GLContext* gc, __GLTextureObject* object, GLuint name,
                           GLint targetIndex) {
    object->refCount = 1;
    object->targetIndex = targetIndex;
    object->modified = 0;
    object->hwCreated = GL_FALSE;
    object->usesPalette = GL_FALSE;
    object->state.name = name;
    object->state.priority = 1.0f;
    __glInitTexPalette(&object->state.palette, GL_RGBA);
    if (__glHwHooks.AllocTextureRecord != nullptr) {
        __glHwHooks.AllocTextureRecord(gc, object);
    }
}

void __glFreeTextureStorage(__GLTextureState* state) {
    __glFreeTexPalette(&state->palette);
    __glFree(state->levels[0].image);
    if (state->chainBlock) {
        __glFree(state->chainBase);
    } else {
        for (int k = 1; k < __GL_MAX_TEXTURE_LEVELS; ++k) {
            __glFree(state->levels[k].image);
        }
    }
    state->chainBase = nullptr;
    state->chainBlockSize = 0;
    for (__GLTextureLevel& level : state->levels) {
        level.image = nullptr;
        level.size = 0;
        level.defined = GL_FALSE;
    }
}

void __glMakePaletteCurrent(__GLContext* gc, __GLTexPalette* palette) {
    if (gc->enables.sharedTexturePalette) {
        gc->savedPalette = palette;
    } else {
        gc->activePalette = palette;
        __glQueueHook(gc, __GL_HW_HOOK_PALETTE);
    }
}

void __glBindTextureObject(__GLContext* gc, GLint t, GLuint name) {
    __GLTextureObject* object;
    bool hardware = gc->fallback.contextMask == 0;
    if (name == 0) {
        object = &gc->defaultTextures[t];
    } else {
        object = __glLookupTextureObject(gc, name);
        if (object == nullptr) {
            object = __glCreateNamedTexture(gc, name, t);
            if (object == nullptr) {
                return; // GL_OUT_OF_MEMORY recorded
            }
            hardware = false; // a new object: nothing for the chip to load yet
        }
        if (object->targetIndex != t) {
            __glReleaseTextureObject(gc, object);
            __glRecordError(gc, GL_INVALID_OPERATION);
            return;
        }
    }

    __GLTextureObject* old = gc->boundObject[t];
    SaveLiveCopy(gc, t, old);
    if (!old->hwCreated && old->state.levels[0].image != nullptr && old->state.usableLevels != 0) {
        old->hwCreated = GL_TRUE;
        if (__glHwHooks.CreateTexture != nullptr) {
            __glHwHooks.CreateTexture(gc, old);
        }
        old->modified = 0;
    }
    if (HoldsReference(gc, t, old)) {
        __glReleaseTextureObject(gc, old);
    }

    gc->curTexState[t] = &object->state;
    gc->boundObject[t] = object;
    LoadLiveCopy(gc, t, object);
    if (t == 1) {
        gc->listTextureBound = GL_FALSE; // the flag tells about target 1 only
    }

    if (object->usesPalette) {
        if (gc->enables.sharedTexturePalette) {
            gc->savedPalette = &object->state.palette;
        } else {
            gc->activePalette = &object->state.palette;
            if (hardware) {
                __glQueueHook(gc, __GL_HW_HOOK_PALETTE);
            }
        }
    }
    if (hardware) {
        if (t == 1) {
            __glQueueHook(gc, __GL_HW_HOOK_TEXTURE_2D);
        } else if (t == 0) {
            __glQueueHook(gc, __GL_HW_HOOK_TEXTURE_1D);
        }
        __glQueueHook(gc, __GL_HW_HOOK_TEXTURE);
    }
}

void __glBindListTexture(__GLContext* gc, __GLTextureObject* object) {
    __GLTextureObject* old = gc->boundObject[1];
    SaveLiveCopy(gc, 1, old);
    if (HoldsReference(gc, 1, old)) {
        __glReleaseTextureObject(gc, old);
    }
    __GLTexParams& live = gc->texParams[1];
    __GLTextureState& s = object->state;
    s.wrapS = live.wrapS;
    s.wrapT = live.wrapT;
    s.minFilter = live.minFilter;
    s.magFilter = live.magFilter;
    std::memcpy(s.borderColor, live.borderColor, sizeof(s.borderColor));
    s.name = 0;
    live.name = 0;
    live.priority = s.priority;
    gc->curTexState[1] = &object->state;
    gc->boundObject[1] = object;
    gc->listTextureBound = GL_TRUE;
    if (gc->fallback.contextMask == 0) {
        __glQueueHook(gc, __GL_HW_HOOK_TEXTURE_2D);
        __glQueueHook(gc, __GL_HW_HOOK_TEXTURE);
    }
}

// ---- context life
// ----------------------------------------------------------------------------------
void __glInitContextTextureState(__GLContext* gc) {
    gc->textureNamespace = nullptr; // context creation installs a new or a shared one
    for (GLint t = 0; t < __GL_TEXTURE_TARGETS; ++t) {
        __GLTextureObject* object = &gc->defaultTextures[t];
        __glInitTextureObject(gc, object, 0, t);
        object->refCount = 1;
        object->hwCreated = GL_TRUE;
        gc->curTexState[t] = &object->state;
        gc->boundObject[t] = object;
        __glInitTextureState(gc, t, &object->state);
        LoadLiveCopy(gc, t, object);
    }
    __glInitTexPalette(&gc->sharedPalette, 0);
    gc->activePalette = nullptr;
    gc->savedPalette = nullptr;
    gc->paletteLoadStart = 0;
    gc->paletteLoadCount = 0;

    for (int k = 0; k < 4; ++k) {
        __GLTexGenCoord& gen = gc->texGen[k];
        gen.mode = GL_EYE_LINEAR;
        for (int i = 0; i < 4; ++i) {
            // S: (1, 0, 0, 0), T: (0, 1, 0, 0), R and Q all zero.
            const GLfloat c = i == k && k < 2 ? 1.0f : 0.0f;
            gen.eyePlane[i] = c;
            gen.objectPlane[i] = c;
        }
    }
    gc->texEnv.mode = GL_MODULATE;
    for (GLfloat& c : gc->texEnv.color) {
        c = 0.0f;
    }
    gc->current.texture[3] = 1.0f;
    gc->listTextureBound = GL_FALSE;
}

void __glFreeContextTextureState(__GLContext* gc) {
    for (GLint t = 0; t < __GL_TEXTURE_TARGETS; ++t) {
        __glBindTextureObject(gc, t, 0);
    }
    for (__GLTextureObject& object : gc->defaultTextures) {
        __glFreeTextureStorage(&object.state);
    }
    __glReleaseTextureNamespace(gc);
    for (__GLTextureObject& object : gc->defaultTextures) {
        if (__glHwHooks.FreeTextureRecord != nullptr) {
            __glHwHooks.FreeTextureRecord(gc, &object);
        }
    }
    __glFreeTexPalette(&gc->sharedPalette);
}

// ---- commands ----------------------------------------------------------------------------------
void __glImmGenTextures(GLsizei count, GLuint* names) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (count < 0) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    if (count == 0) {
        return;
    }
    GLuint first = 0;
    bool handedOut;
    {
        Guard guard(gTextureNameLock);
        __GLTextureNamespace* ns = gc->textureNamespace;
        handedOut = ns != nullptr && GenerateNames(ns, GLuint(count), &first);
    }
    if (!handedOut) {
        __glRecordError(gc, GL_OUT_OF_MEMORY);
        return;
    }
    for (GLsizei i = 0; i < count; ++i) {
        names[i] = first + GLuint(i);
    }
}

void __glImmDeleteTextures(GLsizei count, const GLuint* names) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (count < 0) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    __glDeleteTextureNames(gc, count, names);
}

void __glDeleteTextureNames(__GLContext* gc, GLsizei count, const GLuint* names) {
    GLsizei i = 0;
    while (i < count) {
        const GLuint first = names[i];
        if (first == 0) {
            ++i;
            continue;
        }
        // Names bound here go back to the default object first; then each run of consecutive
        // ascending names leaves the namespace at once.
        GLuint runLength = 0;
        while (i < count && names[i] == first + runLength && names[i] != 0) {
            for (GLint t = 0; t < __GL_TEXTURE_TARGETS; ++t) {
                if (gc->texParams[t].name == names[i]) {
                    __glBindTextureObject(gc, t, 0);
                    break;
                }
            }
            ++runLength;
            ++i;
        }
        Guard guard(gTextureNameLock);
        FreeTextureNames(gc, first, runLength);
    }
}

void __glImmBindTexture(GLenum target, GLuint name) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (target != GL_TEXTURE_1D && target != GL_TEXTURE_2D) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    __glBindTextureObject(gc, __glTextureTargetIndex(target), name);
    gc->validate(gc);
}

void __glImmPrioritizeTextures(GLsizei count, const GLuint* names, const GLclampf* priorities) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (count < 0) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    for (GLsizei i = 0; i < count; ++i) {
        if (names[i] == 0) {
            continue;
        }
        __GLTextureObject* object = __glLookupTextureObject(gc, names[i]);
        if (object == nullptr) {
            continue;
        }
        const GLfloat p = priorities[i];
        const GLfloat priority = p > 0.0f ? (p < 1.0f ? p : 1.0f) : 0.0f;
        object->state.priority = priority;
        for (GLint t = 0; t < __GL_TEXTURE_TARGETS; ++t) {
            if (gc->texParams[t].name == names[i]) {
                gc->texParams[t].priority = priority;
                break;
            }
        }
        __glReleaseTextureObject(gc, object);
    }
}

GLboolean __glImmAreTexturesResident(GLsizei count, const GLuint* names, GLboolean* resident) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return GL_FALSE;
    }
    if (count < 0) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return GL_FALSE;
    }
    bool all = count > 0;
    for (GLsizei i = 0; i < count; ++i) {
        __GLTextureObject* object = names[i] != 0 ? __glLookupTextureObject(gc, names[i]) : nullptr;
        if (object == nullptr) {
            __glRecordError(gc, GL_INVALID_VALUE);
            return GL_FALSE;
        }
        bool isResident;
        if (__glHwHooks.IsTextureResident != nullptr) {
            isResident = __glHwHooks.IsTextureResident(gc, object) != FALSE;
        } else {
            isResident = __glCheckTextureLevels(gc, &object->state) &&
                         __glIsMipmapChainPresent(&object->state);
        }
        resident[i] = isResident ? GL_TRUE : GL_FALSE;
        all = all && isResident;
        __glReleaseTextureObject(gc, object);
    }
    return all ? GL_TRUE : GL_FALSE;
}

GLboolean __glImmIsTexture(GLuint name) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return GL_FALSE;
    }
    if (name == 0) {
        return GL_FALSE;
    }
    __GLTextureObject* object = __glLookupTextureObject(gc, name);
    if (object == nullptr) {
        return GL_FALSE;
    }
    __glReleaseTextureObject(gc, object);
    return GL_TRUE;
}
