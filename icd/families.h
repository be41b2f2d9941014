// The registry of procedure families. A family is the variants of one body over constexpr
// parameters (render procedures by depth, texturing and fog; vertex procedures by state;
// executors; span tests): one function template, one name table, and one constexpr index
// function beside the name table that maps the state the picker looks at to the variant. The
// picker calls the index function and takes the entry; it never spells the arithmetic itself.
//
// Adding a family, in its subsystem:
//   // the seam header: the name table, the index function, the table
//   inline constexpr std::array<const char*, 4> __glHwFooNames = {
//       "__glHwFoo", "__glHwFooFog", "__glHwFooDepth", "__glHwFooDepthFog"};
//   constexpr GLuint __glHwFooIndex(GLuint depth, GLuint fog) { return 2 * depth + fog; }
//   extern const __GLFamilyTable<__GLContextProc, 4> __glHwFooProcs;
//   // the .cpp: the body, the table made from it, and its registration
//   template <GLuint V> void Foo(__GLContext* gc) { ... if constexpr (V & 2) ... }
//   const __GLFamilyTable<__GLContextProc, 4> __glHwFooProcs =
//       __glMakeFamily<__GLContextProc>(__glHwFooNames, []<GLuint V>() { return &Foo<V>; });
//   KVX_GL_REGISTER_FAMILY(__glHwFooProcs, "__glHwFoo");
//
// Every registered family is walked by one test (names in order and unique, procedures distinct)
// and answers __glProcName, so traces and tests name any procedure without knowing its table.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "IcdTypes.h"

// One entry of a family: the procedure and its name.
template <typename Proc> struct __GLNamedProc {
    const char* name;
    Proc proc;
};

template <typename Proc, std::size_t N> using __GLFamilyTable = std::array<__GLNamedProc<Proc>, N>;

// The table of a family: entry i is {names[i], the instance of the body that `instance` gives for
// i}; `instance` is a generic lambda []<GLuint V>() { return &Body<V>; }.
template <typename Proc, std::size_t N, typename Instance>
constexpr __GLFamilyTable<Proc, N> __glMakeFamily(const std::array<const char*, N>& names,
                                                  Instance instance) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return __GLFamilyTable<Proc, N>{
            {__GLNamedProc<Proc>{names[I], instance.template operator()<GLuint(I)>()}...}};
    }
    (std::make_index_sequence<N>{});
}

// Any procedure, as the registry compares them.
using __GLAnyProc = void (*)();

template <typename Proc> __GLAnyProc __glAnyProc(Proc proc) {
    return reinterpret_cast<__GLAnyProc>(proc);
}

// A registered family as the registry walks it: its name, its entries' count and accessors.
struct __GLFamily {
    const char* name;
    std::size_t count;
    const char* (*nameAt)(std::size_t index);
    __GLAnyProc (*procAt)(std::size_t index);
    const __GLFamily* next;
};

// The first registered family (the list ends with NULL). Families register while the driver's
// image is initialised, before any context exists; the list does not change afterwards.
const __GLFamily* __glFirstFamily();
void __glRegisterFamily(__GLFamily* family);

// The name of a procedure of any registered family; NULL for a procedure no family holds.
const char* __glFamilyProcName(__GLAnyProc proc);
template <typename Proc> const char* __glProcName(Proc proc) {
    return __glFamilyProcName(__glAnyProc(proc));
}

template <const auto& Table> struct __GLFamilyRegistration {
    explicit __GLFamilyRegistration(const char* name)
        : family{name, Table.size(), NameAt, ProcAt, nullptr} {
        __glRegisterFamily(&family);
    }
    static const char* NameAt(std::size_t index) { return Table[index].name; }
    static __GLAnyProc ProcAt(std::size_t index) { return __glAnyProc(Table[index].proc); }
    __GLFamily family;
};

// Registers a family table (a namespace-scope table with linkage) under a name, once, in the file
// that defines the table.
#define KVX_GL_REGISTER_FAMILY(Table, Name)                                                        \
    static __GLFamilyRegistration<Table> kvxFamilyRegistration_##Table {                           \
        Name                                                                                       \
    }
