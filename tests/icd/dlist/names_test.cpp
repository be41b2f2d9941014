// List names: glGenLists' search for a gap and its merges, glDeleteLists' cuts, the names a
// stored list marks used, names near 2^32, glIsList, and the namespace's sharing and release.
#include <gtest/gtest.h>

#include "tests/icd/dlist/list_fixture.h"

namespace {

using kvxtest::ListFixture;
using RangeList = std::vector<std::pair<GLuint, GLuint>>;

class ListNames : public ListFixture {
protected:
    // An empty list stored under `name`.
    void Store(GLuint name) {
        __glImmNewList(name, GL_COMPILE);
        __glImmEndList();
    }
    // Used ranges {1, 5} and {10, 3}.
    void MakeTwoRanges() {
        ASSERT_EQ(__glImmGenLists(12), 1u);
        __glImmDeleteLists(6, 4);
        ASSERT_EQ(Ranges(), (RangeList{{1, 5}, {10, 3}}));
    }
};

TEST_F(ListNames, GenListsTakesTheFirstGapWideEnoughAfterAUsedRange) {
    EXPECT_EQ(__glImmGenLists(3), 1u);
    EXPECT_EQ(__glImmGenLists(2), 4u);
    EXPECT_EQ(Ranges(), (RangeList{{1, 5}}));
    EXPECT_EQ(__glImmGenLists(0), 0u);
    EXPECT_EQ(TakeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(__glImmGenLists(-1), 0u);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_VALUE));

    // Names freed below the first range are not handed out again.
    __glImmDeleteLists(1, 3);
    EXPECT_EQ(__glImmGenLists(2), 6u);
}

TEST_F(ListNames, GenListsMergesAGapItFillsExactly) {
    MakeTwoRanges();
    EXPECT_EQ(__glImmGenLists(4), 6u);
    EXPECT_EQ(Ranges(), (RangeList{{1, 12}}));
    EXPECT_EQ(__glImmGenLists(2), 13u);
}

TEST_F(ListNames, GenListsSkipsAGapTooSmall) {
    MakeTwoRanges();
    EXPECT_EQ(__glImmGenLists(5), 13u);
    EXPECT_EQ(Ranges(), (RangeList{{1, 5}, {10, 8}}));
}

TEST_F(ListNames, DeleteListsCutsRangesAndFreesTheirLists) {
    ASSERT_EQ(__glImmGenLists(12), 1u);
    Store(3);
    Store(4);
    Store(5);
    __glImmDeleteLists(3, 2);
    EXPECT_EQ(Ranges(), (RangeList{{1, 2}, {5, 8}}));
    EXPECT_EQ(__glLookupDisplayList(gc, 3), nullptr);
    EXPECT_EQ(__glLookupDisplayList(gc, 4), nullptr);
    EXPECT_NE(__glLookupDisplayList(gc, 5), nullptr);

    __glImmDeleteLists(1, 2); // a whole range
    EXPECT_EQ(Ranges(), (RangeList{{5, 8}}));
    __glImmDeleteLists(4, 3); // a range's head
    EXPECT_EQ(Ranges(), (RangeList{{7, 6}}));
    EXPECT_EQ(__glLookupDisplayList(gc, 5), nullptr);
    __glImmDeleteLists(1, -1);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(Ranges(), (RangeList{{7, 6}}));
}

TEST_F(ListNames, StoredListsMarkTheirNamesAndMergeNeighbours) {
    ASSERT_EQ(__glImmGenLists(10), 1u);
    __glImmDeleteLists(6, 3);
    ASSERT_EQ(Ranges(), (RangeList{{1, 5}, {9, 2}}));
    Store(7);
    EXPECT_EQ(Ranges(), (RangeList{{1, 5}, {7, 1}, {9, 2}}));
    Store(8);
    EXPECT_EQ(Ranges(), (RangeList{{1, 5}, {7, 4}}));
    Store(6);
    EXPECT_EQ(Ranges(), (RangeList{{1, 10}}));
    Store(20);
    Store(19);
    EXPECT_EQ(Ranges(), (RangeList{{1, 10}, {19, 2}}));
}

TEST_F(ListNames, NamesNearTheTopOfTheRange) {
    // glGenLists hands out no name past 2^31 - 1.
    Store(0x7FFFFFF0u);
    EXPECT_EQ(__glImmGenLists(16), 0u);
    EXPECT_EQ(__glImmGenLists(15), 0x7FFFFFF1u);

    // A list named 2^32 - 1 is deleted by a range that ends at 2^32.
    Store(0xFFFFFFFFu);
    Store(0xFFFFFFF8u);
    __glImmDeleteLists(0xFFFFFFF0u, 16);
    EXPECT_EQ(__glLookupDisplayList(gc, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(__glLookupDisplayList(gc, 0xFFFFFFF8u), nullptr);
    EXPECT_EQ(Ranges(), (RangeList{{0x7FFFFFF0u, 16}}));
    EXPECT_FALSE(__glImmIsList(0xFFFFFFFFu));
}

TEST_F(ListNames, IsListAnswersForUsedNames) {
    EXPECT_FALSE(__glImmIsList(0));
    const GLuint first = __glImmGenLists(2);
    EXPECT_TRUE(__glImmIsList(first));
    EXPECT_TRUE(__glImmIsList(first + 1));
    EXPECT_FALSE(__glImmIsList(first + 2));
    EnterBeginEnd();
    EXPECT_FALSE(__glImmIsList(first));
    EXPECT_EQ(__glImmGenLists(1), 0u);
    __glImmDeleteLists(first, 1);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_TRUE(__glImmIsList(first));
}

TEST_F(ListNames, WideDeletionOfReservedNamesFreesTheListsAmongThem) {
    ASSERT_EQ(__glImmGenLists(0x40000000), 1u);
    Store(5);
    Store(0x3FFFFFFF);
    __glImmDeleteLists(2, 0x3FFFFFFF);
    EXPECT_EQ(Ranges(), (RangeList{{1, 1}}));
    EXPECT_EQ(__glLookupDisplayList(gc, 5), nullptr);
    EXPECT_EQ(__glLookupDisplayList(gc, 0x3FFFFFFF), nullptr);
}

// Sharing: refused once the context's namespace stored a list, allowed with names only reserved;
// the last release frees every list (the fixture checks that every page comes back).
TEST_F(ListNames, ANamespaceIsReplaceableUntilItStoresAList) {
    EXPECT_TRUE(__glListNamespaceReplaceable(gc));
    __glImmGenLists(3);
    EXPECT_TRUE(__glListNamespaceReplaceable(gc));
    Store(2);
    EXPECT_FALSE(__glListNamespaceReplaceable(gc));
}

TEST_F(ListNames, SharedListsLiveUntilTheLastContextReleasesThem) {
    __GLContext* first = gc;
    __GLContext* second = CreateSharingContext();
    ASSERT_EQ(second->listNamespace, first->listNamespace);
    EXPECT_EQ(first->listNamespace->refCount, 2);
    EXPECT_FALSE(__glListNamespaceReplaceable(first)); // shared

    MakeCurrent(second);
    Store(4);
    MakeCurrent(first);
    EXPECT_NE(__glLookupDisplayList(first, 4), nullptr);
    __glReleaseListNamespace(second);
    EXPECT_EQ(second->listNamespace, nullptr);
    EXPECT_EQ(first->listNamespace->refCount, 1);
    EXPECT_NE(__glLookupDisplayList(first, 4), nullptr);
}

} // namespace
