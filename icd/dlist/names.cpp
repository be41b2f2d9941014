// List names and namespaces. A namespace keeps its lists in 1021 hash chains (a found list moves
// to the front of its chain) and, apart from them, the names in use as a sorted list of ranges
// with at least one free name between two ranges. Names become used through glGenLists and
// when a list is stored, and stop being used only through glDeleteLists. A namespace is shared
// by reference count between the contexts of glShareLists. Range ends are computed in 64 bits,
// so that names up to 2^32 - 1 behave like any other.
#include "dlist/dlist.h"
#include "glstate/glstate.h"
#include "spine/spine.h"

namespace {

// One past the last name of the range. The sum needs 64 bits: a range holding just the name
// 0xFFFFFFFF ends at 0x100000000, which in 32 bits would wrap to 0 and make the range look empty.
std::uint64_t End(const __GLListNameRange* r) {
    return std::uint64_t(r->first) + r->count;
}

// Builds a node but does not link it: the caller stores it in the list once it is known not to be
// NULL, so a failed allocation leaves the namespace's ranges as they were.
__GLListNameRange* NewRange(std::uint64_t first, std::uint64_t count, __GLListNameRange* next) {
    auto* range = static_cast<__GLListNameRange*>(__glAlloc(sizeof(__GLListNameRange)));
    if (range != nullptr) {
        range->next = next;
        range->first = GLuint(first);
        range->count = GLuint(count);
    }
    return range;
}

// Frees the lists named lo .. hi - 1: one lookup per name for a short span, else one pass over
// the chains, so that deleting a wide range of reserved names costs what the lists cost.
void DeleteListsIn(__GLContext* gc, std::uint64_t lo, std::uint64_t hi) {
    __GLDisplayListNamespace* ns = gc->listNamespace;
    if (ns->buckets == nullptr) {
        return;
    }
    // Three names cost three chain searches, while a span of 1021 names or more costs one pass
    // over the 1021 chains. Names that were reserved without a list simply find nothing, so the
    // result of each delete is ignored.
    if (hi - lo < __GL_LIST_BUCKETS) {
        for (std::uint64_t name = lo; name < hi; ++name) {
            __glDeleteDisplayList(gc, GLuint(name));
        }
        return;
    }
    for (GLuint b = 0; b < __GL_LIST_BUCKETS; ++b) {
        __GLDisplayList** link = &ns->buckets[b];
        while (*link != nullptr) {
            __GLDisplayList* list = *link;
            if (list->name >= lo && list->name < hi) {
                *link = list->hashNext;
                // The link already holds the successor at this point, so it is not advanced here;
                // moving it as well would skip the next list of the chain.
                __glFreeDisplayList(gc, list);
            } else {
                link = &list->hashNext;
            }
        }
    }
}

} // namespace

// ---- the namespace ------------------------------------------------------------------------------
__GLDisplayListNamespace* __glNewListNamespace(__GLContext*) {
    auto* ns = static_cast<__GLDisplayListNamespace*>(__glAlloc(sizeof(__GLDisplayListNamespace)));
    if (ns != nullptr) {
        // The creator holds the first reference. The bucket table is made later, by the first
        // insertion.
        ns->refCount = 1;
    }
    return ns;
}

__GLDisplayListNamespace* __glReferenceListNamespace(__GLContext* source) {
    __GLDisplayListNamespace* ns = source->listNamespace;
    if (ns != nullptr) {
        ++ns->refCount;
    }
    return ns;
}

// The bucket table tells whether a list was ever stored here: it stays after the last list is
// deleted, so such a namespace does not become replaceable again. Names that were only reserved
// through glGenLists do not count against it.
GLboolean __glListNamespaceReplaceable(__GLContext* gc) {
    const __GLDisplayListNamespace* ns = gc->listNamespace;
    return ns == nullptr || (ns->refCount == 1 && ns->buckets == nullptr);
}

// Gives up the context's reference. With a count of 2 the other holder keeps everything; with a
// count of 1 the lists go first, then the table, the ranges and the namespace itself, since each
// is reached through the next.
void __glReleaseListNamespace(__GLContext* gc) {
    __GLDisplayListNamespace* ns = gc->listNamespace;
    gc->listNamespace = nullptr;
    if (ns == nullptr) {
        return;
    }
    if (ns->refCount > 1) {
        --ns->refCount;
        return;
    }
    if (ns->buckets != nullptr) {
        for (GLuint b = 0; b < __GL_LIST_BUCKETS; ++b) {
            __GLDisplayList* list = ns->buckets[b];
            while (list != nullptr) {
                __GLDisplayList* next = list->hashNext;
                __glFreeDisplayList(gc, list);
                list = next;
            }
        }
        __glFree(ns->buckets);
    }
    __GLListNameRange* range = ns->ranges;
    while (range != nullptr) {
        __GLListNameRange* next = range->next;
        __glFree(range);
        range = next;
    }
    __glFree(ns);
}

// Frees the list without unlinking it, so it must not be in a hash chain yet. The write pointer is
// cleared along with the list so that the two agree that nothing is being compiled.
void __glDropCompilingList(__GLContext* gc) {
    if (gc->compilingList != nullptr) {
        __glFreeDisplayList(gc, gc->compilingList);
        gc->compilingList = nullptr;
        gc->listCompile.writePointer = nullptr;
    }
}

// ---- the lists ----------------------------------------------------------------------------------
__GLDisplayList* __glLookupDisplayList(__GLContext* gc, GLuint name) {
    __GLDisplayListNamespace* ns = gc->listNamespace;
    if (ns == nullptr || ns->buckets == nullptr) {
        return nullptr;
    }
    // Names that differ by a multiple of 1021 share a chain: 1, 1022 and 2043 all fall into chain
    // 1, so the stored name still has to be compared.
    __GLDisplayList** head = &ns->buckets[name % __GL_LIST_BUCKETS];
    for (__GLDisplayList** link = head; *link != nullptr; link = &(*link)->hashNext) {
        __GLDisplayList* list = *link;
        if (list->name == name) {
            // To the front, so that a list called every frame is found at once; not in a shared
            // namespace, whose lists other threads may be looking up at the same time.
            if (link != head && ns->refCount == 1) {
                *link = list->hashNext;
                list->hashNext = *head;
                *head = list;
            }
            return list;
        }
    }
    return nullptr;
}

// Puts the list at the front of its chain without looking for another of the same name;
// __glStoreDisplayList deletes the old one first. On GL_FALSE the list has not been taken and
// still belongs to the caller.
GLboolean __glInsertDisplayList(__GLContext* gc, __GLDisplayList* list) {
    __GLDisplayListNamespace* ns = gc->listNamespace;
    if (ns == nullptr) {
        return GL_FALSE;
    }
    if (ns->buckets == nullptr) {
        ns->buckets =
            static_cast<__GLDisplayList**>(__glCalloc(__GL_LIST_BUCKETS, sizeof(__GLDisplayList*)));
        if (ns->buckets == nullptr) {
            return GL_FALSE;
        }
    }
    __GLDisplayList** head = &ns->buckets[list->name % __GL_LIST_BUCKETS];
    list->hashNext = *head;
    *head = list;
    return GL_TRUE;
}

// Removes the list but leaves its name in the ranges, so the name still counts as used.
// __glStoreDisplayList relies on this when it replaces a list; __glImmDeleteLists updates the
// ranges itself.
GLboolean __glDeleteDisplayList(__GLContext* gc, GLuint name) {
    __GLDisplayListNamespace* ns = gc->listNamespace;
    if (ns == nullptr || ns->buckets == nullptr) {
        return GL_FALSE;
    }
    for (__GLDisplayList** link = &ns->buckets[name % __GL_LIST_BUCKETS]; *link != nullptr;
         link = &(*link)->hashNext) {
        __GLDisplayList* list = *link;
        if (list->name == name) {
            *link = list->hashNext;
            __glFreeDisplayList(gc, list);
            return GL_TRUE;
        }
    }
    return GL_FALSE;
}

// Needs a namespace: it is dereferenced unchecked, and __glStoreDisplayList gets here only after
// an insertion, which fails without one.
GLboolean __glMarkListNameUsed(__GLContext* gc, GLuint name) {
    __GLDisplayListNamespace* ns = gc->listNamespace;
    __GLListNameRange* r = ns->ranges;
    // A new first node is right only if a free name stays between it and the old first range. With
    // 5..7 in use, name 3 gets its own node, while name 4 goes on and extends the range downwards.
    if (r == nullptr || std::uint64_t(name) + 1 < r->first) {
        __GLListNameRange* fresh = NewRange(name, 1, r);
        if (fresh == nullptr) {
            return GL_FALSE;
        }
        ns->ranges = fresh;
        return GL_TRUE;
    }
    // Stops at the range that holds the name, touches it or lies before its gap. With 1..3 and
    // 10..12, name 4 stops at the first range, name 8 too (9 is below 10), and name 9 moves on to
    // the second.
    while (r->next != nullptr && name > End(r) && std::uint64_t(name) + 1 >= r->next->first) {
        r = r->next;
    }
    if (name >= r->first && name < End(r)) {
        return GL_TRUE;
    }
    // Growing downwards cannot touch the range before: the walk left that one only because the
    // name lies beyond its end, so at least one free name remains between them.
    if (std::uint64_t(name) + 1 == r->first) {
        --r->first;
        ++r->count;
        return GL_TRUE;
    }
    if (name == End(r)) {
        ++r->count;
        __GLListNameRange* next = r->next;
        // The name may have filled a gap of one, and touching ranges must become one. With 1..3
        // and 5..6, name 4 gives a count of 4, then 4 + 2 = 6, the range 1..6.
        if (next != nullptr && next->first == std::uint64_t(name) + 1) {
            r->count += next->count;
            r->next = next->next;
            __glFree(next);
        }
        return GL_TRUE;
    }
    __GLListNameRange* fresh = NewRange(name, 1, r->next);
    if (fresh == nullptr) {
        return GL_FALSE;
    }
    r->next = fresh;
    return GL_TRUE;
}

void __glStoreDisplayList(__GLContext* gc, __GLDisplayList* list) {
    // The old list has to go before the insertion, which does not check for duplicates. From here
    // on the function owns the new list.
    __glDeleteDisplayList(gc, list->name);
    if (!__glInsertDisplayList(gc, list)) {
        // Recorded rather than lost in silence: the program's list does not exist.
        __glFreeDisplayList(gc, list);
        __glRecordError(gc, GL_OUT_OF_MEMORY);
        return;
    }
    if (!__glMarkListNameUsed(gc, list->name)) {
        __glRecordError(gc, GL_OUT_OF_MEMORY);
    }
}

// ---- the commands -------------------------------------------------------------------------------
GLuint __glImmGenLists(GLsizei range) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return 0;
    }
    if (range < 0) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return 0;
    }
    __GLDisplayListNamespace* ns = gc->listNamespace;
    if (range == 0 || ns == nullptr) {
        return 0;
    }
    if (ns->ranges == nullptr) {
        ns->ranges = NewRange(1, GLuint(range), nullptr);
        return ns->ranges != nullptr ? 1 : 0;
    }
    // Each candidate block starts right behind a range, so it extends that range and needs no new
    // node. Free names below the first range are not tried: with 5..7 in use, two names start at
    // 8.
    for (__GLListNameRange* r = ns->ranges; r != nullptr; r = r->next) {
        const std::uint64_t candidate = End(r);
        const std::uint64_t last = candidate + GLuint(range) - 1;
        if (last > 0x7FFFFFFFu) {
            return 0; // the names would pass 2^31 - 1
        }
        __GLListNameRange* next = r->next;
        if (next == nullptr || next->first > last + 1) {
            r->count += GLuint(range);
            return GLuint(candidate);
        }
        // The block fills the gap exactly, so three pieces become one. With 1..3 and 6..9, two
        // names give 4 and 5 and a count of 3 + 2 + 4 = 9. Three names do not fit there and start
        // at 10.
        if (next->first == last + 1) {
            r->count += GLuint(range) + next->count;
            r->next = next->next;
            __glFree(next);
            return GLuint(candidate);
        }
    }
    return 0;
}

GLboolean __glImmIsList(GLuint name) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr || gc->listNamespace == nullptr) {
        return GL_FALSE;
    }
    // A reserved name counts even if no list was stored under it. The ranges are sorted, so the
    // first one that starts above the name ends the search.
    for (const __GLListNameRange* r = gc->listNamespace->ranges; r != nullptr; r = r->next) {
        if (r->first > name) {
            return GL_FALSE;
        }
        if (name < End(r)) {
            return GL_TRUE;
        }
    }
    return GL_FALSE;
}

void __glImmDeleteLists(GLuint list, GLsizei range) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (range < 0) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    __GLDisplayListNamespace* ns = gc->listNamespace;
    if (range == 0 || ns == nullptr) {
        return;
    }
    // In 64 bits, so that list 0xFFFFFFFF with range 5 ends at 0x100000004 instead of wrapping to
    // a small name.
    const std::uint64_t end = std::uint64_t(list) + GLuint(range);
    __GLListNameRange** link = &ns->ranges;
    while (*link != nullptr) {
        __GLListNameRange* r = *link;
        if (r->first >= end) {
            break;
        }
        const std::uint64_t rangeEnd = End(r);
        if (list >= rangeEnd) {
            link = &r->next;
            continue;
        }
        const std::uint64_t lo = list > r->first ? list : r->first;
        const std::uint64_t hi = end < rangeEnd ? end : rangeEnd;
        // A range cut in two needs a node for its tail; without one nothing changes.
        __GLListNameRange* tail = nullptr;
        // This case means that the whole span lies inside this one range, so no earlier range has
        // been changed when the allocation fails. Deleting 4..6 from 1..10 leaves 1..3 and a tail
        // 7..10 with a count of 4.
        if (r->first < lo && rangeEnd > hi) {
            tail = NewRange(hi, rangeEnd - hi, r->next);
            if (tail == nullptr) {
                __glRecordError(gc, GL_OUT_OF_MEMORY);
                return;
            }
        }
        DeleteListsIn(gc, lo, hi);
        if (r->first < lo) {
            r->count = GLuint(lo - r->first);
            if (tail != nullptr) {
                r->next = tail;
                link = &tail->next;
            } else {
                link = &r->next;
            }
        } else if (rangeEnd > hi) {
            // Only the front of the range goes: deleting 1..3 from 1..10 leaves first 4 and count
            // 7.
            r->first = GLuint(hi);
            r->count = GLuint(rangeEnd - hi);
            link = &r->next;
        } else {
            *link = r->next;
            // The whole range was covered. The link now holds its successor, so the loop goes on
            // without advancing it.
            __glFree(r);
        }
    }
}
