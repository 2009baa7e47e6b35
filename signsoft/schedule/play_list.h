#pragma once
#include <cstdint>
#include <string>

#include "platform/core/stream.h"
#include "signsoft/schedule/rdf_node.h"
#include "signsoft/schedule/rdf_schedule.h"

// The sign's play list "autorun.rdf": a 28-byte header, then fixed-size task records, each
// followed by the records that belong to it (frames of a task, member tasks of a sequence).
// All numbers are little-endian.

// Length of the page-file name field of a frame record; a name of exactly this length has
// no terminating zero.
constexpr size_t kPlayListNameSize = 12;
// Size of the header's own part (magic, this size and the version).
constexpr uint32_t kPlayListHeaderSize = 16;
// Record sizes of a play list written from a schedule and from a single message.
constexpr uint32_t kScheduleTaskRecordSize = 68;
constexpr uint32_t kScheduleFrameRecordSize = 56;
constexpr uint32_t kMessageTaskRecordSize = 48;
constexpr uint32_t kMessageFrameRecordSize = 52;

// Task-type bits of a task record's flags; the low three bits hold the schedule kind.
constexpr uint32_t kPlayListAnimation = 8;
constexpr uint32_t kPlayListStripLeft = 32;
constexpr uint32_t kPlayListSequence = 64;
constexpr uint32_t kPlayListStripUp = 128;

// Name of text page n on the sign: "0000.emb", "0001.emb", ...
std::string TextPageFileName(int page);

// Play list of a text message of pageCount pages of the given size: one task, one frame
// per page, named by TextPageFileName.
void WriteTextAutorunRdf(platform::Stream& stream, uint32_t pageCount, int32_t pageWidth, int32_t pageHeight);

// Play list of a picture (animation false) or an animation sent as pageFileName.
void WriteImageAutorunRdf(platform::Stream& stream, const std::string& pageFileName, bool animation,
                          int32_t width, int32_t height);

// Writes the play list of a schedule. Writing adjusts the document the way the sign takes
// it: task rectangles are fitted to the screen, start seconds become 0 and end seconds 58,
// and an entry effect of 0 becomes 2 (Auto).
class TPlayListWriter {
public:
    // convertBmpToPng: pictures stored as ".bmp" are sent as ".png" and named so.
    TPlayListWriter(TRdfSchedule& schedule, bool convertBmpToPng);

    // At the root: the header and every task under it. At a task or sequence: its record
    // and what follows it. Raises platform::Exception when a frame's source is not in the
    // schedule or a page name does not fit its field; the stream then gets nothing.
    void WriteAutorunRdf(TRdfNode& node, platform::Stream& stream);

    // The frame records of a task of picture pages, of an animation, of text pages or strips.
    void WriteImageFrames(TRdfNode& task, platform::Stream& stream);
    void WriteAnimationFrame(TRdfNode& task, platform::Stream& stream);
    void WritePageFrames(TRdfNode& task, platform::Stream& stream);

private:
    void WriteNode(TRdfNode& node, platform::Stream& stream);
    void WriteTaskRecord(TRdfNode& node, platform::Stream& stream);
    // Index of a source; raises when it is missing.
    int SourceIndex(int index, const std::string& fileName, const TRdfNode& node) const;

    TRdfSchedule& schedule_;
    bool convertBmpToPng_;
};
