// Texture objects and names: the name ranges glGenTextures hands out and glDeleteTextures takes
// back, binding and the live parameter copies, priorities, residency, the hooks a bind queues,
// names shared between contexts (deletion while bound elsewhere included), and two threads
// generating and deleting names in one namespace at once.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "tests/icd/support/gl_state_fixture.h"
#include "tests/icd/support/texture_doubles.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::GlStateFixture;
using Ranges = std::vector<std::pair<GLuint, GLuint>>; // {first, count}

Ranges RangesOf(const __GLContext* gc) {
    Ranges ranges;
    for (const __GLTextureNameRange* r = gc->textureNamespace->ranges; r != nullptr; r = r->next) {
        ranges.emplace_back(r->first, r->count);
    }
    return ranges;
}

int ObjectCount(const __GLContext* gc) {
    const __GLTextureNamespace* ns = gc->textureNamespace;
    int count = 0;
    for (int b = 0; ns->buckets != nullptr && b < __GL_TEXTURE_NAME_BUCKETS; ++b) {
        for (const __GLTextureNameNode* n = ns->buckets[b]; n != nullptr; n = n->next) {
            ++count;
        }
    }
    return count;
}

std::vector<GLuint> Gen(GLsizei n) {
    std::vector<GLuint> names(size_t(n), 0xDEADu);
    __glImmGenTextures(n, names.data());
    return names;
}

void Delete(std::initializer_list<GLuint> names) {
    __glImmDeleteTextures(GLsizei(names.size()), names.begin());
}

// ---- names
// ---------------------------------------------------------------------------------------
TEST_F(GlStateFixture, NameRangesHandOutAndTakeBack) {
    CreateContext();
    // A fresh context hands out 1, 2, 3; after deleting 1 the next name is 4, as names below the
    // first range are never handed out again.
    EXPECT_EQ(Gen(3), (std::vector<GLuint>{1, 2, 3}));
    Delete({1});
    EXPECT_EQ(RangesOf(gc), (Ranges{{2, 2}}));
    EXPECT_EQ(Gen(1), (std::vector<GLuint>{4}));

    // Ranges {2..4} and {6..9}: one name fills the gap at 5 and merges the two ranges; two
    // names do not fit the gap of one and go after the last range.
    Gen(5); // 5 .. 9
    Delete({5});
    EXPECT_EQ(RangesOf(gc), (Ranges{{2, 3}, {6, 4}}));
    EXPECT_EQ(Gen(2), (std::vector<GLuint>{10, 11}));
    EXPECT_EQ(RangesOf(gc), (Ranges{{2, 3}, {6, 6}}));
    EXPECT_EQ(Gen(1), (std::vector<GLuint>{5}));
    EXPECT_EQ(RangesOf(gc), (Ranges{{2, 10}}));

    // Deleting from the middle splits a range; a run deletes at once; 0 and unknown names are
    // skipped.
    Delete({7, 8, 0, 40, 3});
    EXPECT_EQ(RangesOf(gc), (Ranges{{2, 1}, {4, 3}, {9, 3}}));
    Delete({9, 10, 11, 12});
    EXPECT_EQ(RangesOf(gc), (Ranges{{2, 1}, {4, 3}}));
    EXPECT_EQ(TakeError(), GL_NO_ERROR);

    Gen(0);
    EXPECT_EQ(RangesOf(gc), (Ranges{{2, 1}, {4, 3}}));
    GLuint name = 0xDEAD;
    __glImmGenTextures(-1, &name);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_VALUE));
    __glImmDeleteTextures(-1, &name);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(name, 0xDEADu);
}

// Names that cannot be handed out (they would not be positive 32-bit numbers, or the range node
// cannot be had) record GL_OUT_OF_MEMORY and write nothing.
TEST_F(GlStateFixture, NamesThatCannotBeHandedOutRecordOutOfMemory) {
    CreateContext();
    GLuint name = 0xDEAD;
    plat::win32::VirtualFailAfter(0);
    __glImmGenTextures(1, &name);
    plat::win32::VirtualFailNone();
    EXPECT_EQ(TakeError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(name, 0xDEADu);

    EXPECT_EQ(Gen(1), (std::vector<GLuint>{1}));
    __glImmGenTextures(0x7FFFFFFF, &name); // 2 .. 0x80000000
    EXPECT_EQ(TakeError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(name, 0xDEADu);
    EXPECT_EQ(RangesOf(gc), (Ranges{{1, 1}}));
}

// ---- binding
// -------------------------------------------------------------------------------------
TEST_F(GlStateFixture, BindCreatesObjectsAndSwapsTheLiveCopies) {
    CreateContext();
    // A name never generated gets its object at its first bind, as a texture of that target;
    // the name is then in use and glGenTextures passes it by.
    __glImmBindTexture(GL_TEXTURE_2D, 7);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    __GLTextureObject* seven = gc->boundObject[1];
    ASSERT_NE(seven, &gc->defaultTextures[1]);
    EXPECT_EQ(seven->targetIndex, 1);
    EXPECT_EQ(seven->refCount, 2) << "the namespace entry and the binding";
    EXPECT_EQ(gc->texParams[1].name, 7u);
    EXPECT_EQ(gc->texParams[1].minFilter, GLenum(GL_NEAREST_MIPMAP_LINEAR));
    EXPECT_EQ(Gen(2), (std::vector<GLuint>{8, 9}));
    __glImmBindTexture(GL_TEXTURE_1D, 7);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(gc->texParams[0].name, 0u);
    EXPECT_EQ(seven->refCount, 2) << "a refused bind keeps no reference";
    __glImmBindTexture(GL_PROXY_TEXTURE_2D, 7);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));

    // Parameters follow their object through binds.
    __glImmTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    __glImmBindTexture(GL_TEXTURE_2D, 8);
    EXPECT_EQ(gc->texParams[1].wrapS, GLenum(GL_REPEAT));
    EXPECT_EQ(seven->refCount, 1);
    __glImmBindTexture(GL_TEXTURE_2D, 7);
    EXPECT_EQ(gc->texParams[1].wrapS, GLenum(GL_CLAMP));
    GLint binding = 0;
    __glImmGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    EXPECT_EQ(binding, 7);

    // Deleting the bound texture leaves the default object bound, with its own parameters.
    __glImmTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    Delete({7});
    EXPECT_EQ(gc->boundObject[1], &gc->defaultTextures[1]);
    EXPECT_EQ(gc->texParams[1].name, 0u);
    EXPECT_EQ(gc->texParams[1].magFilter, GLenum(GL_LINEAR));
    EXPECT_EQ(gc->texParams[1].wrapS, GLenum(GL_REPEAT));
    EXPECT_EQ(__glImmIsTexture(7), GL_FALSE);
    EXPECT_EQ(__glImmIsTexture(8), GL_TRUE);
    EXPECT_EQ(__glImmIsTexture(9), GL_FALSE) << "generated but never bound";
    EXPECT_EQ(__glImmIsTexture(0), GL_FALSE);
}

TEST_F(GlStateFixture, BindQueuesTheHooksOfTheTargetOnTheHardwarePath) {
    CreateContext();
    InstallRecordingStateHooks();
    kvxtest::InstallTextureRecorders();
    __glImmBindTexture(GL_TEXTURE_2D, 3);
    EXPECT_TRUE(QueuedHookSlots().empty()) << "a new object has nothing for the chip yet";
    EXPECT_EQ(kvxtest::TextureHooks().allocated.size(), 1u);
    __glImmBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(QueuedHookSlots(), (std::vector<int>{27, 25}));
    __glDiscardHookQueue(gc);
    __glImmBindTexture(GL_TEXTURE_1D, 0);
    EXPECT_EQ(QueuedHookSlots(), (std::vector<int>{26, 25}));
    __glDiscardHookQueue(gc);
    gc->fallback.contextMask = __GL_FALLBACK_SOFTWARE;
    __glImmBindTexture(GL_TEXTURE_2D, 3);
    EXPECT_TRUE(QueuedHookSlots().empty()) << "no hooks on the software path";
    gc->fallback.contextMask = 0;

    // Unbinding a complete texture that has no chip copy creates one.
    const GLubyte texel[4] = {1, 2, 3, 4};
    __glImmTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    __glImmTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    __GLTextureObject* three = gc->boundObject[1];
    EXPECT_TRUE(kvxtest::TextureHooks().created.empty());
    __glImmBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(kvxtest::TextureHooks().created, std::vector<__GLTextureObject*>{three});
    EXPECT_EQ(three->hwCreated, GL_TRUE);
    EXPECT_EQ(three->modified, 0u);
    Delete({3});
    EXPECT_EQ(kvxtest::TextureHooks().freed, std::vector<__GLTextureObject*>{three});
}

TEST_F(GlStateFixture, PrioritiesAreClampedIntoObjectAndLiveCopy) {
    CreateContext();
    __glImmBindTexture(GL_TEXTURE_1D, 1);
    __glImmBindTexture(GL_TEXTURE_2D, 2);
    __glImmBindTexture(GL_TEXTURE_2D, 0);
    const GLuint names[4] = {1, 0, 2, 99};
    const GLclampf priorities[4] = {2.0f, 0.5f, -1.0f, 0.5f};
    __glImmPrioritizeTextures(4, names, priorities);
    EXPECT_EQ(TakeError(), GL_NO_ERROR) << "0 and unknown names are skipped";
    EXPECT_EQ(gc->texParams[0].priority, 1.0f) << "bound: the live copy too";
    EXPECT_EQ(gc->boundObject[0]->state.priority, 1.0f);
    __glImmBindTexture(GL_TEXTURE_2D, 2);
    EXPECT_EQ(gc->texParams[1].priority, 0.0f);
    __glImmPrioritizeTextures(-1, names, priorities);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_VALUE));
}

TEST_F(GlStateFixture, ResidencyComesFromTheHookOrFromTheLevels) {
    CreateContext();
    kvxtest::InstallFormatHooks();
    const GLubyte texels[16] = {};
    __glImmBindTexture(GL_TEXTURE_2D, 1);
    __glImmTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    __glImmTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    __glImmBindTexture(GL_TEXTURE_2D, 2); // mipmapped by default, with no levels
    __glImmBindTexture(GL_TEXTURE_2D, 0);

    const GLuint names[2] = {1, 2};
    GLboolean flags[2] = {7, 7};
    EXPECT_EQ(__glImmAreTexturesResident(2, names, flags), GL_FALSE);
    EXPECT_EQ(flags[0], GL_TRUE);
    EXPECT_EQ(flags[1], GL_FALSE);
    const GLuint withZero[3] = {1, 0, 2};
    GLboolean three[3] = {7, 7, 7};
    EXPECT_EQ(__glImmAreTexturesResident(3, withZero, three), GL_FALSE);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(three[0], GL_TRUE) << "flags written before the bad name stay";
    EXPECT_EQ(three[2], 7);
    EXPECT_EQ(__glImmAreTexturesResident(0, names, flags), GL_FALSE);

    kvxtest::InstallTextureRecorders();
    EXPECT_EQ(__glImmAreTexturesResident(2, names, flags), GL_TRUE) << "the hook decides";
    GLint resident = 0;
    __glImmGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_RESIDENT, &resident);
    EXPECT_EQ(resident, 1);
    kvxtest::TextureHooks().residentAnswer = false;
    __glImmGetTexParameteriv(GL_PROXY_TEXTURE_1D, GL_TEXTURE_RESIDENT, &resident);
    EXPECT_EQ(resident, 0);
    EnterBeginEnd();
    EXPECT_EQ(__glImmIsTexture(1), GL_FALSE);
    EXPECT_EQ(__glImmAreTexturesResident(2, names, flags), GL_FALSE);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION));
}

// ---- sharing
// -------------------------------------------------------------------------------------
TEST_F(GlStateFixture, ContextsSharingListsShareTextureNames) {
    CreateContext();
    __GLContext* first = gc;
    __GLContext* second = CreateSharingContext();
    ASSERT_EQ(second->textureNamespace, first->textureNamespace);
    EXPECT_EQ(first->textureNamespace->refCount, 2);
    EXPECT_EQ(Gen(2), (std::vector<GLuint>{1, 2}));
    __glImmBindTexture(GL_TEXTURE_2D, 1);
    __GLTextureObject* one = first->boundObject[1];
    MakeCurrent(second);
    EXPECT_EQ(__glImmIsTexture(1), GL_TRUE);
    EXPECT_EQ(Gen(1), (std::vector<GLuint>{3})) << "one range list";
    __glImmBindTexture(GL_TEXTURE_2D, 1);
    EXPECT_EQ(second->boundObject[1], one);
    EXPECT_EQ(one->refCount, 3);
    MakeCurrent(first);
}

// A texture deleted in one context while bound in another: its name goes at once (it can be
// handed out again, for a new object), and the object lives on by the other binding until that
// binding goes.
TEST_F(GlStateFixture, DeletedNameStillBoundElsewhereIsFreeForANewObject) {
    CreateContext();
    kvxtest::InstallTextureRecorders();
    __GLContext* first = gc;
    __GLContext* second = CreateSharingContext();
    const GLuint name = Gen(1)[0];
    __glImmBindTexture(GL_TEXTURE_2D, name);
    __GLTextureObject* old = first->boundObject[1];
    MakeCurrent(second);
    __glImmBindTexture(GL_TEXTURE_2D, name);
    MakeCurrent(first);
    Delete({name});
    EXPECT_EQ(first->boundObject[1], &first->defaultTextures[1]);
    EXPECT_EQ(__glImmIsTexture(name), GL_FALSE);
    EXPECT_EQ(second->boundObject[1], old) << "still bound in the other context";
    EXPECT_TRUE(kvxtest::TextureHooks().freed.empty());

    EXPECT_EQ(Gen(1), (std::vector<GLuint>{name})) << "the name is free again";
    __glImmBindTexture(GL_TEXTURE_2D, name);
    EXPECT_NE(first->boundObject[1], old) << "a new object, not the deleted one";
    EXPECT_EQ(first->boundObject[1]->refCount, 2);

    MakeCurrent(second);
    __glImmBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(kvxtest::TextureHooks().freed, std::vector<__GLTextureObject*>{old})
        << "the last binding frees it";
    MakeCurrent(first);
}

// Two threads with contexts sharing one namespace generate, bind, delete at once: no name is
// handed out twice while in use, and nothing is left at the end.
TEST_F(GlStateFixture, TwoThreadsGenerateAndDeleteNamesAtOnce) {
    CreateContext();
    __GLContext* contexts[2] = {gc, CreateSharingContext()};
    std::mutex liveLock;
    std::set<GLuint> live;
    std::atomic<int> duplicates{0};
    std::atomic<int> errors{0};
    auto worker = [&](__GLContext* context) {
        __glSetCurrentContext(context);
        for (int round = 0; round < 1500; ++round) {
            GLuint names[3];
            __glImmGenTextures(3, names);
            {
                std::lock_guard<std::mutex> guard(liveLock);
                for (GLuint n : names) {
                    duplicates += live.insert(n).second ? 0 : 1;
                }
            }
            __glImmBindTexture(GL_TEXTURE_2D, names[round % 3]);
            __glImmBindTexture(GL_TEXTURE_1D, names[(round + 1) % 3]);
            errors += __glImmIsTexture(names[round % 3]) ? 0 : 1;
            __glImmBindTexture(GL_TEXTURE_2D, 0);
            {
                std::lock_guard<std::mutex> guard(liveLock);
                for (GLuint n : names) {
                    live.erase(n);
                }
            }
            __glImmDeleteTextures(3, names);
            errors += __glImmGetError() != GL_NO_ERROR ? 1 : 0;
        }
        __glSetCurrentContext(nullptr);
    };
    std::thread a(worker, contexts[0]);
    std::thread b(worker, contexts[1]);
    a.join();
    b.join();
    __glSetCurrentContext(gc);
    EXPECT_EQ(duplicates, 0);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(ObjectCount(gc), 0);
    EXPECT_TRUE(RangesOf(gc).empty());
}

} // namespace
