#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "platform/gdi/bitmap.h"
#include "signsoft/editors/animation.h"

// Record types of the image window's undo journal.
enum TUndoType : int32_t {
    utImage = 0,     // a frame's pixels changed
    utBase = 1,      // base state of a frame: after loading, on frame selection
    utInsert = 2,    // a black frame inserted
    utExchange = 3,  // the current frame moved to another place
    utDelete = 4,    // a frame deleted
    utDelay = 5      // a frame's delay changed
};

// What writing a record did: a new record, the last one rewritten, or nothing.
enum class TJournalWrite { Written, Coalesced, Suppressed };

// The undo journal of an image document: records in a temporary file of its own (created
// exclusively, deleted with the journal), appended at the undo position so that writing
// drops what could have been redone.
//
// Every record names its frame and the frame current after it, and carries what undoing
// and redoing it need: an image change both bitmaps, an insertion the new frame's size
// and delay, a move both places, a deletion the frame. Consecutive base records, moves and
// delay changes of one frame merge into one; an image change equal to the last one is not
// written.
class TImageJournal {
public:
    TImageJournal();
    ~TImageJournal();
    TImageJournal(const TImageJournal&) = delete;
    TImageJournal& operator=(const TImageJournal&) = delete;

    const std::string& FileName() const { return fileName_; }

    TJournalWrite WriteImage(int frame, const platform::Bitmap& before, const platform::Bitmap& after) {
        return WriteImage(frame, before, after, frame);
    }
    // A change of a frame other than the one shown (one of several changed together):
    // current is the frame that stays shown.
    TJournalWrite WriteImage(int frame, const platform::Bitmap& before, const platform::Bitmap& after, int current);
    TJournalWrite WriteBase(int frame, const platform::Bitmap& bitmap);
    TJournalWrite WriteInsert(int frame, int width, int height, int32_t delay);
    // The current frame went from one place to another and stays current.
    TJournalWrite WriteExchange(int from, int to);
    // Written before the frame goes; current is the frame selected afterwards.
    TJournalWrite WriteDelete(int frame, const TAnimFrame& deleted, int current);
    TJournalWrite WriteDelay(int frame, int32_t oldDelay, int32_t newDelay);

    // The number of records before the undo position, and of all records.
    int Position() const { return position_; }
    int Count() const { return static_cast<int>(records_.size()); }
    int LastType() const { return position_ > 0 ? records_[position_ - 1].type : -1; }
    // The first record is the base and cannot be undone.
    bool CanUndo() const { return position_ > 1; }
    bool CanRedo() const { return position_ < Count(); }
    // Reverses the record before the position, or re-applies the one after it, on the
    // frames; current becomes the frame to show. False when there is none.
    bool Undo(TAnimation& animation, int& current);
    bool Redo(TAnimation& animation, int& current);

private:
    struct Record {
        int32_t type = 0;
        int32_t frame = 0;
        int32_t current = 0;
        uint64_t start = 0;
        uint64_t end = 0;
    };

    // Writes a record at the undo position, or over the last one when replace is set.
    TJournalWrite Put(Record header, const platform::MemoryStream& body, bool replace);
    // The last record before the undo position when it has the type (and frame).
    const Record* Last(int32_t type) const;
    platform::MemoryStream Body(const Record& record);

    std::string fileName_;
    std::unique_ptr<platform::FileStream> file_;
    std::vector<Record> records_;
    int position_ = 0;
};
