// Reading back a stream of register words and list packets, as the smooth-point and stippled-line
// procedures write them: a word whose upper half is a register command (0x20NN) or one of the
// texture words is a word of its own; anything else starts a list packet.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "tests/icd/hwpoints/primitive_fixture.h"

namespace kvxtest::pointline {

struct StreamItem {
    bool packet = false;
    GLuint word = 0; // a register word
    Packet list;     // a packet
};

inline std::vector<StreamItem> ParseStream(const std::vector<GLuint>& words) {
    std::vector<StreamItem> items;
    std::size_t i = 0;
    while (i < words.size()) {
        const GLuint type = words[i] >> 16;
        if (type > kvx::kPacketLineList) {
            items.push_back({false, words[i], {}});
            ++i;
            continue;
        }
        StreamItem item;
        item.packet = true;
        if (i + 2 > words.size()) {
            ADD_FAILURE() << "a header cut short at word " << i;
            return items;
        }
        item.list.typeLength = words[i];
        item.list.countLess1 = words[i + 1];
        const std::size_t dwords = words[i] & kvx::kPacketLengthMask;
        i += 2;
        if (dwords % kvx::kVertexDwords != 0 || i + dwords > words.size()) {
            ADD_FAILURE() << "not a list packet at word " << i - 2;
            return items;
        }
        item.list.vertices.resize(dwords / kvx::kVertexDwords);
        std::memcpy(item.list.vertices.data(), &words[i], dwords * 4);
        i += dwords;
        items.push_back(item);
    }
    return items;
}

// The register words of a stream, packets left out.
inline std::vector<GLuint> RegisterWords(const std::vector<StreamItem>& items) {
    std::vector<GLuint> out;
    for (const StreamItem& item : items) {
        if (!item.packet) {
            out.push_back(item.word);
        }
    }
    return out;
}

inline std::vector<Packet> Packets(const std::vector<StreamItem>& items) {
    std::vector<Packet> out;
    for (const StreamItem& item : items) {
        if (item.packet) {
            out.push_back(item.list);
        }
    }
    return out;
}

} // namespace kvxtest::pointline
