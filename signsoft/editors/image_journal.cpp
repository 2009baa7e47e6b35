/*
 * Keeps an animation's undo history in a temporary file: each record is a 12-byte header (type,
 * frame, frame to show) followed by a body, and records_ holds each record's byte range. The Write
 * methods build a body and pass it to Put, which writes it right after the record before
 * position_, drops everything that could have been redone, and can overwrite that last record to
 * merge repeated edits. Undo and Redo read a body back through Body and reverse or reapply it on a
 * TAnimation, moving position_ by one.
 */
#include "signsoft/editors/image_journal.h"

#include <algorithm>
#include <filesystem>

#include "platform/gdi/bmp_file.h"
#include "signsoft/base/file_routines.h"
#include "signsoft/editors/image_tools.h"

using platform::Bitmap;
using platform::BmpFile;
using platform::MemoryStream;

namespace {

// Three 32-bit fields written by Put; Body skips them to reach the payload.
constexpr uint64_t kHeaderSize = 12;  // type, frame, current

std::vector<uint8_t> BitmapBytes(const Bitmap& bitmap) {
    MemoryStream out;
    BmpFile::Write(out, bitmap);
    return out.Bytes();
}

}  // namespace

TImageJournal::TImageJournal() : fileName_(MakeTempFileName(TTempKind::ImageJournal)) {
    file_ = std::make_unique<platform::FileStream>(fileName_, platform::FileMode::OpenReadWrite);
}

// The stream is closed before the file is removed, and remove's error is ignored so the destructor
// does not throw.
TImageJournal::~TImageJournal() {
    file_.reset();
    std::error_code ignored;
    std::filesystem::remove(fileName_, ignored);
}

// Only the record directly before position_ counts, so an undone record of the same type is never
// merged into.
const TImageJournal::Record* TImageJournal::Last(int32_t type) const {
    if (position_ == 0 || records_[position_ - 1].type != type) return nullptr;
    return &records_[position_ - 1];
}

MemoryStream TImageJournal::Body(const Record& record) {
    file_->SetPosition(record.start + kHeaderSize);
    return MemoryStream(file_->ReadBytes(record.end - record.start - kHeaderSize));
}

TJournalWrite TImageJournal::Put(Record header, const MemoryStream& body, bool replace) {
    // Stepping back one makes the write start where the last record started, overwriting it.
    if (replace) --position_;
    header.start = position_ > 0 ? records_[position_ - 1].end : 0;
    file_->SetPosition(header.start);
    file_->WriteI32(header.type);
    file_->WriteI32(header.frame);
    file_->WriteI32(header.current);
    file_->WriteBytes(body.Bytes());
    header.end = header.start + kHeaderSize + body.Size();
    // Truncating to position_ discards the redoable records; their bytes stay in the file but
    // records_ no longer reaches them.
    records_.resize(position_);
    records_.push_back(header);
    ++position_;
    return replace ? TJournalWrite::Coalesced : TJournalWrite::Written;
}

TJournalWrite TImageJournal::WriteImage(int frame, const Bitmap& before, const Bitmap& after, int current) {
    const std::vector<uint8_t> bytes = BitmapBytes(after);
    // Suppression only happens against an image record of the same frame just before position_;
    // the new after-image is compared with the first bytes of that record's body, which are its
    // after-image.
    if (const Record* last = Last(utImage); last && last->frame == frame) {
        // The record starts with its bitmap after the change; a BMP holds its own size.
        const MemoryStream old = Body(*last);
        if (old.Size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), old.Bytes().begin()))
            return TJournalWrite::Suppressed;
    }
    MemoryStream body;
    body.WriteBytes(bytes);
    BmpFile::Write(body, before);
    // Body layout is the after-bitmap, then the before-bitmap; Undo skips the first and reads the
    // second, Redo reads only the first.
    return Put({utImage, frame, current}, body, false);
}

TJournalWrite TImageJournal::WriteBase(int frame, const Bitmap& bitmap) {
    MemoryStream body;
    BmpFile::Write(body, bitmap);
    // Successive base records replace each other whatever their frame, so repeated frame
    // selections leave a single base entry.
    return Put({utBase, frame, frame}, body, Last(utBase) != nullptr);
}

TJournalWrite TImageJournal::WriteInsert(int frame, int width, int height, int32_t delay) {
    MemoryStream body;
    body.WriteI32(width);
    body.WriteI32(height);
    body.WriteI32(delay);
    return Put({utInsert, frame, frame}, body, false);
}

TJournalWrite TImageJournal::WriteExchange(int from, int to) {
    const Record* last = Last(utExchange);
    // Example: moves 2 to 5 then 5 to 7 become one record with frame 7 and body 2.
    if (last) from = Body(*last).ReadI32();  // one move from where the first began
    MemoryStream body;
    body.WriteI32(from);
    return Put({utExchange, to, to}, body, last != nullptr);
}

TJournalWrite TImageJournal::WriteDelete(int frame, const TAnimFrame& deleted, int current) {
    MemoryStream body;
    body.WriteI32(deleted.Delay);
    BmpFile::Write(body, deleted.Bitmap);
    return Put({utDelete, frame, current}, body, false);
}

TJournalWrite TImageJournal::WriteDelay(int frame, int32_t oldDelay, int32_t newDelay) {
    const Record* last = Last(utDelay);
    // Delays merge only for the same frame, keeping the oldest old delay: 100 to 200 then 200 to
    // 50 becomes 100 to 50.
    const bool merge = last && last->frame == frame;
    if (merge) oldDelay = Body(*last).ReadI32();
    MemoryStream body;
    body.WriteI32(oldDelay);
    body.WriteI32(newDelay);
    return Put({utDelay, frame, frame}, body, merge);
}

bool TImageJournal::Undo(TAnimation& animation, int& current) {
    if (!CanUndo()) return false;
    const Record& r = records_[position_ - 1];
    MemoryStream body = Body(r);
    switch (r.type) {
    case utImage:
        BmpFile::Read(body);  // the bitmap after the change
        animation.GetFrame(r.frame).Bitmap = BmpFile::Read(body);
        break;
    case utInsert: animation.Delete(r.frame); break;
    case utExchange: animation.Move(r.frame, body.ReadI32()); break;
    case utDelete: {
        const int32_t delay = body.ReadI32();
        animation.Insert(r.frame, TAnimFrame(BmpFile::Read(body), delay));
        break;
    }
    case utDelay: animation.GetFrame(r.frame).Delay = body.ReadI32(); break;
    default: break;  // a base record only chose the frame
    }
    --position_;
    // The record now last applied supplies the frame to show; one remains because CanUndo required
    // position_ to be at least 2.
    current = records_[position_ - 1].current;
    return true;
}

bool TImageJournal::Redo(TAnimation& animation, int& current) {
    if (!CanRedo()) return false;
    const Record& r = records_[position_];
    MemoryStream body = Body(r);
    switch (r.type) {
    case utImage: animation.GetFrame(r.frame).Bitmap = BmpFile::Read(body); break;
    case utInsert: {
        const int32_t width = body.ReadI32();
        const int32_t height = body.ReadI32();
        const int32_t delay = body.ReadI32();
        // An insertion is redone with a newly made bitmap of the stored size, not with stored
        // pixels.
        animation.Insert(r.frame, TAnimFrame(MakeSignBitmap(width, height), delay));
        break;
    }
    case utExchange: animation.Move(body.ReadI32(), r.frame); break;
    case utDelete: animation.Delete(r.frame); break;
    case utDelay:
        body.ReadI32();
        animation.GetFrame(r.frame).Delay = body.ReadI32();
        break;
    default: break;
    }
    // Redo takes the frame to show from the record itself, while Undo takes it from the record
    // before it.
    current = r.current;
    ++position_;
    return true;
}
