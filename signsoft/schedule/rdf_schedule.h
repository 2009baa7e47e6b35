#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/stream.h"
#include "signsoft/schedule/rdf_node.h"
#include "signsoft/schedule/rdf_sources.h"

// Magic of the schedule file (and of the sign's play list): 0x8B "RDF" CR LF 0x1A LF.
constexpr std::array<uint8_t, 8> kRdfMagic = {0x8B, 0x52, 0x44, 0x46, 0x0D, 0x0A, 0x1A, 0x0A};
// Caption of the root node.
inline constexpr const char* kRdfRootCaption = "KVT Sign";
// The load error of a file that is no schedule, or of a tree that cannot be read on.
inline constexpr const char* kRdfBadFormat = "Bad .rdf file format.";

// A schedule: the tree under the root (the sign's screen) and its embedded sources.
// The file is magic, version, sources block, then the tree depth first from the root.
class TRdfSchedule {
public:
    TRdfSchedule();
    TRdfSchedule(const TRdfSchedule&) = delete;
    TRdfSchedule& operator=(const TRdfSchedule&) = delete;

    uint32_t Version = kRdfCurrentVersion;
    TRdfNode& Root() { return *root_; }
    const TRdfNode& Root() const { return *root_; }
    TRdfSources& Sources() { return *sources_; }
    const TRdfSources& Sources() const { return *sources_; }

    void SaveToStream(platform::Stream& stream) const;
    // Writes the file through a temporary file beside it, so a failed save keeps the old one.
    void SaveToFile(const std::string& fileName) const;
    // Reads a whole schedule. On any error ("Bad .rdf file format.", "A newer version of KVT
    // Lumenhall is required.", a malformed or short file) the schedule stays as it was. A
    // tree that holds a node the reader cannot read past (an unknown kind, nesting deeper
    // than 16 levels) loads up to that node, and LoadProblem says why the rest is missing.
    void LoadFromStream(platform::Stream& stream);
    void LoadFromFile(const std::string& fileName);
    // Why the last load stopped before the end of the tree ("Bad .rdf file format. ..."); empty
    // when the whole tree was read.
    const std::string& LoadProblem() const { return loadProblem_; }

    // One node with its subtree and end marks: the tree format, also used for the clipboard.
    static void WriteNode(const TRdfNode& node, platform::Stream& stream);
    // Reads one node (with its subtree) of a stream of the given version into parent, and
    // every node into the one it follows in the stream, whatever their kinds; a sequence
    // always goes under root. Name clashes are solved by the "Copy" rule. Returns the node
    // read, or nullptr when the stream held an end mark or a node that cannot be read.
    static TRdfNode* ReadNode(platform::Stream& stream, uint32_t version, TRdfNode& parent, TRdfNode& root);

    // Fits every task and sequence rectangle into the screen (the root's size).
    void ClampTaskRects();
    // Marks (Used) every source a task or frame refers to.
    void MarkUsedSources();
    // Deletes the sources that nothing refers to.
    void PurgeSources();
    // The first pair of top-level tasks or sequences whose areas intersect and whose run
    // windows can meet (the check before a send); false when there is none.
    bool FindOverlap(TRdfNode*& first, TRdfNode*& second) const;

private:
    std::unique_ptr<TRdfNode> root_;
    std::unique_ptr<TRdfSources> sources_;
    std::string loadProblem_;
};

// True when two tasks' run windows (schedule kind, dates, times, weekdays) can meet.
bool RdfRunWindowsMeet(const TRdfTask& a, const TRdfTask& b);

// A new root node: "KVT Sign" over a screen of 128 x 32.
std::unique_ptr<TRdfNode> NewRdfRootNode();
