/*
 * Serializes schedule play lists into a binary stream: a header, then task records, each followed
 * by its frame records. Free helpers write the fixed-size pieces (header, padded names, times,
 * dates, task and frame heads), and the two Write*AutorunRdf functions build one-task lists
 * covering a whole message. TPlayListWriter walks a TRdfNode tree recursively: the root writes the
 * header and its task or sequence children, a sequence writes its record and then its child tasks,
 * and a task writes its record and then frames chosen by its TaskKind. Writing changes the nodes
 * themselves (task rectangles, seconds, entry effect kinds). Frame names come from source indices
 * in the schedule, and a source that cannot be found throws.
 */
#include "signsoft/schedule/play_list.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "signsoft/base/conversions.h"

using platform::MemoryStream;
using platform::Stream;

namespace {

// The header is the magic followed by five 32-bit values: header size, version, task count, task
// record size and frame record size.
void WriteHeader(Stream& s, uint32_t version, uint32_t taskCount, uint32_t taskSize, uint32_t frameSize) {
    s.Write(kRdfMagic.data(), kRdfMagic.size());
    s.WriteU32(kPlayListHeaderSize);
    s.WriteU32(version);
    s.WriteU32(taskCount);
    s.WriteU32(taskSize);
    s.WriteU32(frameSize);
}

// The field is fixed: a longer name would be cut into the name of another page.
void WriteName(Stream& s, const std::string& name) {
    if (name.size() > kPlayListNameSize)
        throw platform::Exception("The page file name \"" + name + "\" is longer than 12 characters.");
    // The field is zero-filled, so a shorter name is padded with zero bytes, while a name of
    // exactly the field size has no terminator.
    uint8_t field[kPlayListNameSize] = {};
    name.copy(reinterpret_cast<char*>(field), name.size());
    s.Write(field, sizeof field);
}

// Four bytes: second, minute and hour, then a zero pad byte.
void WritePlayTime(Stream& s, const TRdfTime& t) {
    s.WriteU8(t.Second);
    s.WriteU8(t.Minute);
    s.WriteU8(t.Hour);
    s.WriteU8(0);
}

// Day and month as single bytes, then the year as a 16-bit value.
void WritePlayDate(Stream& s, const TRdfDate& d) {
    s.WriteU8(d.Day);
    s.WriteU8(d.Month);
    s.WriteU16(d.Year);
}

void WriteBlock(Stream& s, const EffectBlock& b) { s.Write(b.data(), b.size()); }

// The first 48 bytes of a task record: flags, count, run window and rectangle.
void WriteTaskHead(Stream& s, const TRdfTask& task, uint32_t flags, uint32_t count) {
    s.WriteU32(flags);
    s.WriteU32(count);
    WritePlayTime(s, task.StartTime);
    WritePlayTime(s, task.EndTime);
    WritePlayDate(s, task.StartDate);
    WritePlayDate(s, task.EndDate);
    s.WriteU32(task.Weekdays);
    s.WriteU32(0);
    s.WriteI32(task.Left);
    s.WriteI32(task.Top);
    s.WriteI32(task.Width);
    s.WriteI32(task.Height);
}

// Name, both effects and the pause: the first 48 bytes of a frame record.
void WriteFrameHead(Stream& s, const std::string& name, const TRdfFrame& frame) {
    WriteName(s, name);
    s.WriteU32(frame.EntryMethod.Kind);
    WriteBlock(s, frame.GetEntryEffect());
    s.WriteU32(frame.ExitMethod.Kind);
    WriteBlock(s, frame.GetExitEffect());
    s.WriteI32(frame.Duration);
}

// Play list of a single message: a fresh task over (0, 0, width, height) and fresh frames.
void WriteMessageHead(Stream& s, uint32_t flags, uint32_t frameCount, int32_t width, int32_t height) {
    // Always one task, sized with the message record sizes and tagged with the current version.
    WriteHeader(s, kRdfCurrentVersion, 1, kMessageTaskRecordSize, kMessageFrameRecordSize);
    TRdfTask task;
    task.Left = 0;
    task.Top = 0;
    task.Width = width;
    task.Height = height;
    WriteTaskHead(s, task, flags, frameCount);
}

void WriteMessageFrame(Stream& s, const std::string& name) {
    // The frame is default-constructed, so effects and duration take TRdfFrame's defaults, and one
    // zero word ends the record.
    WriteFrameHead(s, name, TRdfFrame());
    s.WriteU32(0);
}

// The extension of a path written on either system, with its dot; "" when there is none.
std::string ExtensionOf(const std::string& path) {
    // The dot must come after the last separator of either kind: "dir.v2\\logo" finds the slash at
    // 6 and the dot at 3, so it yields "", while "a/b.PNG" yields ".PNG".
    const size_t slash = path.find_last_of("\\/");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    return dot == std::string::npos || dot < start ? std::string() : path.substr(dot);
}

std::string FourDigits(int value) { return IntToStrPadded(4, value); }

// Only direct children are counted, and passing the same kind twice counts that single kind.
uint32_t CountChildren(const TRdfNode& node, TRdfNodeKind a, TRdfNodeKind b) {
    uint32_t n = 0;
    for (const auto& c : node.Children())
        if (c->Kind() == a || c->Kind() == b) ++n;
    return n;
}

bool IsTaskKind(TRdfNodeKind k) { return k == nkTask || k == nkSequence; }

// Ids 0 (none) and 2 (auto) play alike; the sign wants auto.
void MakeEntryExplicit(TRdfFrame& frame) {
    if (frame.EntryMethod.Kind == 0) frame.EntryMethod.Kind = 2;
}

}  // namespace

std::string TextPageFileName(int page) { return FourDigits(page) + ".emb"; }

void WriteTextAutorunRdf(Stream& stream, uint32_t pageCount, int32_t pageWidth, int32_t pageHeight) {
    MemoryStream m;
    WriteMessageHead(m, 0, pageCount, pageWidth, pageHeight);
    // Pages are numbered from 0 to pageCount - 1, matching the frame count in the task head.
    for (uint32_t i = 0; i < pageCount; ++i) WriteMessageFrame(m, TextPageFileName(static_cast<int>(i)));
    stream.WriteBytes(m.Bytes());
}

void WriteImageAutorunRdf(Stream& stream, const std::string& pageFileName, bool animation, int32_t width,
                          int32_t height) {
    MemoryStream m;
    // Only the animation flag is ever set here, and the list holds exactly one frame.
    WriteMessageHead(m, animation ? kPlayListAnimation : 0, 1, width, height);
    WriteMessageFrame(m, pageFileName);
    stream.WriteBytes(m.Bytes());
}

// ---------------------------------------------------------------------------------------

TPlayListWriter::TPlayListWriter(TRdfSchedule& schedule, bool convertBmpToPng)
    : schedule_(schedule), convertBmpToPng_(convertBmpToPng) {}

void TPlayListWriter::WriteAutorunRdf(TRdfNode& node, Stream& stream) {
    // Built aside, so that a refused schedule leaves nothing half-written in the stream.
    MemoryStream m;
    WriteNode(node, m);
    stream.WriteBytes(m.Bytes());
}

void TPlayListWriter::WriteNode(TRdfNode& node, Stream& stream) {
    switch (node.Kind()) {
        case nkRoot:
            // Clamping only happens for the schedule's own root, and it adjusts task rectangles
            // before any record is written.
            if (&node == &schedule_.Root()) schedule_.ClampTaskRects();
            // The task count covers tasks and sequences, which are exactly the children the loop
            // below writes; children of any other kind are skipped.
            WriteHeader(stream, schedule_.Version, CountChildren(node, nkTask, nkSequence), kScheduleTaskRecordSize,
                        kScheduleFrameRecordSize);
            for (const auto& c : node.Children())
                if (IsTaskKind(c->Kind())) WriteNode(*c, stream);
            break;
        case nkTask:
        case nkSequence:
            WriteTaskRecord(node, stream);
            if (node.Kind() == nkSequence) {
                // Only nkTask children are written, which matches the count WriteTaskRecord gives
                // a sequence, so nested sequences are left out of both.
                for (const auto& c : node.Children())
                    if (c->Kind() == nkTask) WriteNode(*c, stream);
                break;
            }
            // Any kind other than pictures and animation, including the scrolling text kinds, gets
            // page frames.
            switch (node.As<TRdfTask>()->TaskKind) {
                case tkPictures:
                    WriteImageFrames(node, stream);
                    break;
                case tkAnimation:
                    WriteAnimationFrame(node, stream);
                    break;
                default:
                    WritePageFrames(node, stream);
                    break;
            }
            break;
        case nkFrame:
            break;  // frames are written by their task
    }
}

void TPlayListWriter::WriteTaskRecord(TRdfNode& node, Stream& stream) {
    TRdfTask& task = *node.As<TRdfTask>();
    // The node itself is changed, so its start second becomes 0 and its end second 58 for any
    // later use as well.
    task.StartTime.Second = 0;
    task.EndTime.Second = 58;

    // Only the low three bits of ScheduleKind reach the flags; higher bits are dropped.
    uint32_t flags = task.ScheduleKind & 7u;
    uint32_t count = 0;
    if (node.Kind() == nkSequence) {
        flags |= kPlayListSequence;
        count = CountChildren(node, nkTask, nkTask);
    } else {
        switch (task.TaskKind) {
            case tkAnimation:
                flags |= kPlayListAnimation;
                break;
            case tkTextScrollLeft:
                flags |= kPlayListStripLeft;
                break;
            case tkTextScrollUp:
                flags |= kPlayListStripUp;
                break;
            default:
                break;
        }
        // An animation always declares one frame, matching the single record WriteAnimationFrame
        // writes, whatever its children are.
        count = task.TaskKind == tkAnimation ? 1 : CountChildren(node, nkFrame, nkFrame);
    }

    WriteTaskHead(stream, task, flags, count);
    stream.WriteU32(task.Disabled ? 1 : 0);
    stream.WriteU32(task.Priority);
    stream.WriteU8(task.MarginLeft);
    stream.WriteU8(task.MarginTop);
    stream.WriteU8(task.MarginRight);
    stream.WriteU8(task.MarginBottom);
    stream.WriteU32(task.BorderWidth);
    stream.WriteU32(task.BorderColor);
}

int TPlayListWriter::SourceIndex(int index, const std::string& fileName, const TRdfNode& node) const {
    // A negative index from the source lookup means the file is missing, and the exception names
    // both the file and the node.
    if (index < 0)
        throw platform::Exception("The source \"" + fileName + "\" of \"" + node.Name +
                                  "\" is missing from the schedule.");
    return index;
}

void TPlayListWriter::WriteImageFrames(TRdfNode& task, Stream& stream) {
    for (const auto& c : task.Children()) {
        TRdfFrame* frame = c->As<TRdfFrame>();
        // Children for which As gives null are skipped, so they neither write a record nor take an
        // index.
        if (!frame) continue;
        const int index = SourceIndex(schedule_.Sources().IndexOfMessage(frame->SourceFile, false), frame->SourceFile, *c);
        std::string ext = platform::ToAsciiLower(ExtensionOf(frame->SourceFile));
        // The extension is compared in lowercase, so ".BMP" is renamed too; every other extension
        // is written lowercased.
        if (convertBmpToPng_ && ext == ".bmp") ext = ".png";
        MakeEntryExplicit(*frame);
        WriteFrameHead(stream, FourDigits(index) + ext, *frame);
        // Two zero words complete an image frame record.
        stream.WriteU32(0);
        stream.WriteU32(0);
    }
}

void TPlayListWriter::WriteAnimationFrame(TRdfNode& task, Stream& stream) {
    const TRdfTask& t = *task.As<TRdfTask>();
    const int index = SourceIndex(schedule_.Sources().IndexOfMessage(t.SourceFile, false), t.SourceFile, task);
    // Unlike image frames, the extension keeps its case and is never converted from .bmp.
    WriteName(stream, FourDigits(index) + ExtensionOf(t.SourceFile));
    // The rest of the record is zero-filled so that its total size equals the schedule frame
    // record size.
    const uint8_t zeros[kScheduleFrameRecordSize - kPlayListNameSize] = {};
    stream.Write(zeros, sizeof zeros);
}

void TPlayListWriter::WritePageFrames(TRdfNode& task, Stream& stream) {
    const TRdfTask& t = *task.As<TRdfTask>();
    const bool strip = t.TaskKind == tkTextScrollLeft || t.TaskKind == tkTextScrollUp;
    // Looked up only when a frame needs a name.
    auto index = [&] {
        return SourceIndex(schedule_.Sources().IndexOfMessageDir(t.SourceFile, strip, t.ScrollDirection),
                           t.SourceFile, task);
    };
    const uint32_t count = CountChildren(task, nkFrame, nkFrame);
    uint32_t position = 0;
    for (const auto& c : task.Children()) {
        TRdfFrame* frame = c->As<TRdfFrame>();
        if (!frame) continue;
        // The last piece of a strip closes the loop and names no page.
        const bool last = position + 1 == count;
        const std::string name =
            strip && last ? std::string() : FourDigits(index()) + FourDigits(static_cast<int>(position)) + ".emb";
        MakeEntryExplicit(*frame);
        WriteFrameHead(stream, name, *frame);
        // Width and height complete a page frame record, where image frames write two zero words.
        stream.WriteI32(frame->Width);
        stream.WriteI32(frame->Height);
        ++position;
    }
}
