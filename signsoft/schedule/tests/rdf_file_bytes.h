#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/stream.h"
#include "signsoft/schedule/rdf_schedule.h"

// Schedule files written field by field, for files the writer never makes: sources of any
// name and stored bytes, trees cut short or carrying nodes out of place.

// A source of the sources block: its file name and the bytes stored for it.
using RdfSourceBytes = std::pair<std::string, std::string>;

// The bytes of the tree under root, as a file holds them after its sources block.
inline std::vector<uint8_t> RdfTreeBytes(const TRdfNode& root) {
    platform::MemoryStream m;
    TRdfSchedule::WriteNode(root, m);
    return m.Bytes();
}

// A file of the current version: the sources block as given (no source scrolling) and then
// the tree bytes.
inline std::vector<uint8_t> RdfFileBytes(const std::vector<RdfSourceBytes>& sources, const std::vector<uint8_t>& tree) {
    platform::MemoryStream m;
    m.Write(kRdfMagic.data(), kRdfMagic.size());
    m.WriteU32(kRdfCurrentVersion);
    m.WriteU32(static_cast<uint32_t>(sources.size()));
    for (const auto& [name, bytes] : sources) {
        m.WriteU16(static_cast<uint16_t>(name.size()));
        m.Write(name.data(), name.size());
        m.WriteU32(static_cast<uint32_t>(bytes.size()));
        m.Write(bytes.data(), bytes.size());
        m.WriteU32(0);
        m.WriteU8(0);
    }
    m.WriteBytes(tree);
    return m.Bytes();
}
