/*
 * Loads, saves and checks a schedule. The file holds an 8-byte magic, a version, the source list,
 * then the node tree written depth first: each node as name, kind and record, with the children of
 * every node but a frame ended by a zero word. Loading reads through NodeReader into a fresh root
 * and source list, and only then replaces the schedule's own. It records the first format problem
 * as text, renames clashing siblings, and marks every object with the current version. Other
 * passes walk every task to clamp rectangles or mark used sources, and compare top-level tasks
 * pairwise for overlap on screen and in time.
 */
#include "signsoft/schedule/rdf_schedule.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/text.h"
#include "signsoft/base/file_routines.h"
#include "signsoft/base/stream_strings.h"

using platform::MemoryStream;
using platform::Stream;

namespace {

// Deepest nesting read from a stream: root, sequences, tasks, frames leave plenty of room,
// and a hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 16;

// End is an empty name, the close of a child list; Node means a node and its subtree were read;
// Stop means reading cannot go on.
enum class ReadResult { End, Node, Stop };

// Reads nodes depth first, each into the current parent, whatever its kind: a frame on the
// root or a task in a task is the user's data and is kept (only sequences always go under
// the root). Reading stops at a node it cannot read past; Problem then says why.
struct NodeReader {
    NodeReader(Stream& s, uint32_t v, TRdfNode& r) : stream(s), version(v), root(r) {}

    Stream& stream;
    uint32_t version;
    TRdfNode& root;
    TRdfNode* first = nullptr;  // the first node read: the top of the subtree
    std::string problem;

    // The sibling names of each parent read into, in lower case, and per name the next
    // number its "Copy" names may take: clashes are solved without rescanning the siblings.
    struct Names {
        std::unordered_set<std::string> taken;
        std::unordered_map<std::string, size_t> next;
    };
    std::unordered_map<const TRdfNode*, Names> names;

    // Only the first reason is kept, prefixed by the bad-format text; later calls leave it
    // unchanged.
    ReadResult Stop(const std::string& why) {
        if (problem.empty()) problem = std::string(kRdfBadFormat) + " " + why;
        return ReadResult::Stop;
    }

    void Note(TRdfNode* node) {
        if (!first) first = node;
    }

    ReadResult ReadChildren(TRdfNode& parent, int depth) {
        // A subtree deeper than kMaxDepth stops reading instead of recursing further.
        if (depth > kMaxDepth) return Stop("Nodes are nested deeper than " + std::to_string(kMaxDepth) + " levels.");
        for (;;) {
            const ReadResult r = ReadOne(parent, depth);
            // An empty name closes this child list, and the caller gets Node because the parent
            // itself was read.
            if (r == ReadResult::End) return ReadResult::Node;
            if (r == ReadResult::Stop) return r;
        }
    }

    // A name taken among the parent's children: the name itself, or the first free
    // "Copy" name of it (a second Task1 becomes Task1 Copy1).
    TRdfNode* AddUnique(TRdfNode& parent, std::string name, std::unique_ptr<TRdfObject> object) {
        auto [it, fresh] = names.try_emplace(&parent);
        Names& n = it->second;
        // On the first add into a parent, its existing children are entered, so names already in
        // the tree count as taken.
        if (fresh)
            for (const auto& c : parent.Children()) n.taken.insert(platform::ToAsciiLower(c->Name));
        // Example: with Task1 and Task1 Copy1 present, another Task1 probes "Task1 Copy1", which
        // is taken, then takes "Task1 Copy2", and the counter for "task1 copy" is left at 3.
        if (!n.taken.insert(platform::ToAsciiLower(name)).second) {
            const std::string base = name + " Copy";
            size_t& next = n.next[platform::ToAsciiLower(base)];
            next = std::max<size_t>(next, 1);
            do name = base + std::to_string(next++);
            while (!n.taken.insert(platform::ToAsciiLower(name)).second);
        }
        return parent.Add(std::make_unique<TRdfNode>(std::move(name), std::move(object)));
    }

    ReadResult ReadOne(TRdfNode& parent, int depth) {
        std::string name = ReadRdfString(stream);
        if (name.empty()) return ReadResult::End;
        const uint16_t kind = stream.ReadU16();
        switch (kind) {
            case nkRoot: {
                // A root record is accepted only as the first node into an empty root, and its
                // record overwrites the existing root object's size.
                if (&parent != &root || root.Count() > 0) return Stop("A root node stands inside the tree.");
                root.Data->Version = version;
                root.Data->ReadFromStream(stream);
                Note(&root);
                return ReadChildren(root, depth + 1) == ReadResult::Stop ? ReadResult::Stop : ReadResult::Node;
            }
            case nkTask:
            case nkSequence: {
                if (kind == nkSequence && version < kRdfVersion0110)
                    return Stop("A file of this version holds no sequences.");
                std::unique_ptr<TRdfTask> task =
                    kind == nkSequence ? std::make_unique<TRdfSequence>() : std::make_unique<TRdfTask>();
                task->Version = version;
                task->ReadFromStream(stream);
                // A sequence goes under the root whichever parent it was read in, yet its depth
                // still grows from the parent's level.
                TRdfNode* node = AddUnique(kind == nkSequence ? root : parent, std::move(name), std::move(task));
                Note(node);
                return ReadChildren(*node, depth + 1) == ReadResult::Stop ? ReadResult::Stop : ReadResult::Node;
            }
            case nkFrame: {
                auto frame = std::make_unique<TRdfFrame>();
                frame->Version = version;
                frame->ReadFromStream(stream);
                // Frames have no child list in the file, so nothing follows their record.
                Note(AddUnique(parent, std::move(name), std::move(frame)));
                return ReadResult::Node;
            }
            default:
                // Its record's size is unknown: nothing after it can be read.
                return Stop("Unknown node kind " + std::to_string(kind) + ".");
        }
    }
};

// After reading, every object, frame list and frame claims the current version, matching the
// format SaveToStream writes.
void ResetVersions(TRdfNode& node) {
    node.Data->Version = kRdfCurrentVersion;
    if (auto* task = node.As<TRdfTask>()) {
        task->Frames.Version = kRdfCurrentVersion;
        for (auto& f : task->Frames.Items) f->Version = kRdfCurrentVersion;
    }
    for (const auto& c : node.Children()) ResetVersions(*c);
}

void ClampRect(TRdfObject& o, int32_t screenWidth, int32_t screenHeight) {
    // Example on a screen 128 wide: Width 200 at Left 10 becomes 128 at Left 0, and Width 50 at
    // Left 100 moves to Left 78.
    o.Width = std::min(o.Width, screenWidth);
    if (o.Left + int64_t(o.Width) > screenWidth) o.Left = screenWidth - o.Width;
    o.Height = std::min(o.Height, screenHeight);
    if (o.Top + int64_t(o.Height) > screenHeight) o.Top = screenHeight - o.Height;
}

template <class F>
void ForEachTask(TRdfNode& node, F&& f) {
    for (const auto& c : node.Children()) {
        // Sequences pass the As test as well, since TRdfSequence derives from TRdfTask, and the
        // walk goes on into every child, frames included.
        if (auto* task = c->As<TRdfTask>()) f(*c, *task);
        ForEachTask(*c, f);
    }
}

}  // namespace

std::unique_ptr<TRdfNode> NewRdfRootNode() {
    return std::make_unique<TRdfNode>(kRdfRootCaption, std::make_unique<TRdfObject>());
}

TRdfSchedule::TRdfSchedule() : root_(NewRdfRootNode()), sources_(std::make_unique<TRdfSources>()) {}

void TRdfSchedule::WriteNode(const TRdfNode& node, Stream& stream) {
    // The kind written comes from the object's type; the node stores no kind of its own.
    WriteWordLenStr(stream, node.Name);
    const TRdfNodeKind kind = node.Kind();
    stream.WriteU16(kind);
    node.Data->WriteToStream(stream);
    if (kind == nkFrame) return;
    for (const auto& c : node.Children()) WriteNode(*c, stream);
    // The zero word closes the child list; read back as a name it has length 0, which the reader
    // takes as End.
    stream.WriteU16(0);
}

TRdfNode* TRdfSchedule::ReadNode(Stream& stream, uint32_t version, TRdfNode& parent, TRdfNode& root) {
    NodeReader reader(stream, version, root);
    const ReadResult r = reader.ReadOne(parent, 0);
    // Gives nullptr only when the stream held an end marker; after a stop it gives the first node
    // read, or nullptr when none was.
    return r == ReadResult::End ? nullptr : reader.first;
}

void TRdfSchedule::SaveToStream(Stream& stream) const {
    stream.Write(kRdfMagic.data(), kRdfMagic.size());
    stream.WriteU32(kRdfCurrentVersion);
    sources_->SaveToStream(stream);
    WriteNode(*root_, stream);
}

void TRdfSchedule::SaveToFile(const std::string& fileName) const {
    // The whole file is built in memory before any byte is written to it.
    MemoryStream m;
    SaveToStream(m);
    platform::WriteFileAtomically(fileName, m.Bytes());
}

void TRdfSchedule::LoadFromStream(Stream& stream) {
    std::array<uint8_t, 8> magic{};
    if (stream.Read(magic.data(), magic.size()) != magic.size() || magic != kRdfMagic)
        throw platform::Exception(kRdfBadFormat);
    const uint32_t version = stream.ReadU32();
    if (version > kRdfCurrentVersion) throw platform::Exception("A newer version of KVT Lumenhall is required.");

    // Everything is read into new objects first, so a failure keeps the schedule as it was.
    auto sources = std::make_unique<TRdfSources>();
    sources->Version = version;
    // A throw here or in the node read below leaves the schedule untouched, because nothing has
    // been replaced yet.
    sources->LoadFromStream(stream);
    auto root = NewRdfRootNode();
    NodeReader reader(stream, version, *root);
    // The result is not needed: a stop keeps what was read so far in the new root, and its reason
    // goes to loadProblem_.
    reader.ReadOne(*root, 0);
    ResetVersions(*root);
    sources->Version = kRdfCurrentVersion;

    root_ = std::move(root);
    sources_ = std::move(sources);
    Version = kRdfCurrentVersion;
    loadProblem_ = reader.problem;
}

void TRdfSchedule::LoadFromFile(const std::string& fileName) {
    MemoryStream m(platform::ReadFileBytes(fileName));
    try {
        LoadFromStream(m);
    } catch (const std::exception& e) {
        // "Bad .rdf file format." says which file.
        throw platform::Exception(NamingFile(fileName, e.what()));
    }
}

void TRdfSchedule::ClampTaskRects() {
    const int32_t w = root_->Data->Width;
    const int32_t h = root_->Data->Height;
    // The screen size comes from the root object, and tasks nested in sequences or other tasks are
    // clamped too.
    ForEachTask(*root_, [&](TRdfNode&, TRdfTask& task) { ClampRect(task, w, h); });
}

void TRdfSchedule::MarkUsedSources() {
    TRdfSources& sources = *sources_;
    // All flags are cleared first, so sources that are no longer referenced end up unmarked.
    for (size_t i = 0; i < sources.Count(); ++i) sources.GetSource(i)->Used = false;
    auto mark = [&](int index) {
        // A negative index, a source that was not found, is skipped.
        if (index >= 0) sources.GetSource(static_cast<size_t>(index))->Used = true;
    };
    ForEachTask(*root_, [&](TRdfNode& node, TRdfTask& task) {
        // Picture tasks mark each child frame's source. Animation and text tasks mark their own
        // source file, and text is looked up by scroll direction and by whether it scrolls.
        switch (task.TaskKind) {
            case tkPictures:
                for (const auto& c : node.Children())
                    if (auto* frame = c->As<TRdfFrame>()) mark(sources.IndexOfMessage(frame->SourceFile, false));
                break;
            case tkAnimation:
                mark(sources.IndexOfMessage(task.SourceFile, false));
                break;
            case tkTextPages:
                mark(sources.IndexOfMessageDir(task.SourceFile, false, task.ScrollDirection));
                break;
            case tkTextScrollLeft:
            case tkTextScrollUp:
                mark(sources.IndexOfMessageDir(task.SourceFile, true, task.ScrollDirection));
                break;
            default:
                break;
        }
    });
    // A picture frame out of place (on the root or in a sequence) is kept with its picture.
    auto strays = [&](auto& self, const TRdfNode& node) -> void {
        for (const auto& c : node.Children()) {
            const auto* frame = c->As<TRdfFrame>();
            if (frame && node.Kind() != nkTask && frame->FrameKind == fkPicture)
                mark(sources.IndexOfMessage(frame->SourceFile, false));
            self(self, *c);
        }
    };
    strays(strays, *root_);
}

void TRdfSchedule::PurgeSources() {
    // Marking runs right before deleting because DeleteUnused goes by the Used flags.
    MarkUsedSources();
    sources_->DeleteUnused();
}

namespace {

// Packs the fields so that a larger value is a later moment, with the hour above the minute above
// the second, 8 bits each: 10:30:00 gives 256*30 + 65536*10 = 663040.
uint32_t TimeValue(const TRdfTime& t) { return t.Second + 256u * t.Minute + 65536u * t.Hour; }

// Packs day, month and year in the same ordered way as TimeValue.
uint32_t DateValue(const TRdfDate& d) { return d.Day + 256u * d.Month + 65536u * d.Year; }

bool AreasIntersect(const TRdfObject& a, const TRdfObject& b) {
    const int64_t ar = int64_t(a.Left) + a.Width, ab = int64_t(a.Top) + a.Height;
    const int64_t br = int64_t(b.Left) + b.Width, bb = int64_t(b.Top) + b.Height;
    // Rectangles meet only when they share area; touching edges and zero or negative sizes do not
    // count.
    return a.Left < br && b.Left < ar && a.Top < bb && b.Top < ab && a.Width > 0 && a.Height > 0 &&
           b.Width > 0 && b.Height > 0;
}

struct Window {
    uint32_t start, end;
    // True when the end comes before the start, so the window runs over midnight.
    bool overnight;
};

// Ordinary windows meet when they share a moment; an overnight window runs from its start
// to midnight and on from midnight to its end.
bool TimesMeet(const Window& a, const Window& b) {
    if (a.overnight && b.overnight) return true;
    if (!a.overnight && !b.overnight) return std::max(a.start, b.start) <= std::min(a.end, b.end);
    const Window& w = a.overnight ? a : b;
    const Window& o = a.overnight ? b : a;
    // Example: an overnight window from 22:00 to 06:00 meets 05:00-07:00 but not 07:00-21:00,
    // which lies wholly between its end and its start.
    return !(w.end < o.start && o.end < w.start);
}

}  // namespace

bool RdfRunWindowsMeet(const TRdfTask& a, const TRdfTask& b) {
    uint32_t timeMask = 0xFFFFFF;
    uint32_t dateMask = 0x7FFFFFFF;
    auto either = [&](uint8_t kind) { return a.ScheduleKind == kind || b.ScheduleKind == kind; };
    // The masks drop the fields a kind repeats over, and later tests override earlier ones. A
    // yearly task paired with a monthly one compares only days (0xFF), and skEveryHour keeps only
    // minute and second.
    if (either(skAlways)) timeMask = dateMask = 0;
    if (either(skEveryYear)) dateMask = 0xFFFF;
    if (either(skEveryMonth)) dateMask = 0xFF;
    if (either(skEveryDay)) dateMask = 0;
    if (either(skEveryHour)) timeMask = 0xFFFF, dateMask = 0;

    const uint32_t aStartDate = DateValue(a.StartDate) & dateMask, aEndDate = DateValue(a.EndDate) & dateMask;
    const uint32_t bStartDate = DateValue(b.StartDate) & dateMask, bEndDate = DateValue(b.EndDate) & dateMask;
    const uint32_t lastStart = std::max(aStartDate, bStartDate);
    const uint32_t firstEnd = std::min(aEndDate, bEndDate);
    // Date ranges that do not overlap rule out a meeting whatever the times are.
    if (lastStart > firstEnd) return false;

    auto window = [&](const TRdfTask& t) {
        return Window{TimeValue(t.StartTime) & timeMask, TimeValue(t.EndTime) & timeMask,
                      TimeValue(t.EndTime) < TimeValue(t.StartTime)};
    };
    const Window wa = window(a), wb = window(b);
    bool meet;
    const bool aSpan = a.ScheduleKind == skDateTime, bSpan = b.ScheduleKind == skDateTime;
    if (!aSpan && !bSpan) {
        meet = TimesMeet(wa, wb);
    } else if (lastStart != firstEnd) {
        meet = true;  // continuous date-time spans sharing more than one date
    } else if (aSpan && bSpan) {
        // Both spans fall on the one shared date, so their times compare as plain ranges.
        meet = std::min(wa.end, wb.end) >= std::max(wa.start, wb.start);
    } else {
        const TRdfTask& span = aSpan ? a : b;
        const Window& ws = aSpan ? wa : wb;
        const Window& wo = aSpan ? wb : wa;
        // A span that starts and ends on one date acts as a daily window there. Otherwise it
        // covers only part of the shared date: its times compare as a plain range, and any
        // overnight window of the other task meets it.
        if (DateValue(span.StartDate) == DateValue(span.EndDate))
            meet = TimesMeet(ws, wo);
        else
            meet = wo.overnight || TimesMeet(Window{ws.start, ws.end, false}, wo);
    }
    // Whatever the kinds, the weekday bit sets must also share at least one day.
    return meet && (a.Weekdays & b.Weekdays) != 0;
}

bool TRdfSchedule::FindOverlap(TRdfNode*& first, TRdfNode*& second) const {
    const TRdfNode& root = *root_;
    // Only the root's direct tasks and sequences are compared, pair by pair in child order. The
    // first meeting pair is returned, and the outputs are left untouched when there is none.
    for (size_t i = 0; i < root.Count(); ++i) {
        const auto* a = root.Child(i)->As<TRdfTask>();
        if (!a) continue;
        for (size_t j = i + 1; j < root.Count(); ++j) {
            const auto* b = root.Child(j)->As<TRdfTask>();
            if (!b || !AreasIntersect(*a, *b) || !RdfRunWindowsMeet(*a, *b)) continue;
            first = root.Child(i);
            second = root.Child(j);
            return true;
        }
    }
    return false;
}
