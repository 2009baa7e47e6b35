/*
 * Parses a play list into a header and a tree of tasks. Read checks the eight-byte magic and a
 * header size of 16, reads the version, task count and both record sizes, then reads each
 * top-level task. Flag bit 64 marks a sequence, whose Count children are tasks, nested one level
 * only; any other task's Count children are frames. Records are taken whole as raw vectors of the
 * header's sizes, and the accessors read fixed offsets in them. Bytes past those offsets are kept
 * but not interpreted, and any bytes after the last record are rejected.
 */
#pragma once
// Reads a sign play list ("autorun.rdf") back record by record, independently of the
// writer: every byte must belong to exactly one record. Raises std::runtime_error on a
// file that is not a whole, well-formed play list.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// Little-endian; the caller keeps at + 3 inside b.
inline uint32_t PlayListU32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

struct PlayListFrame {
    std::vector<uint8_t> raw;
    std::string Name() const {
        // The name ends at the first zero within the 12-byte field; a name that fills all 12 bytes
        // has no terminator.
        const auto end = std::find(raw.begin(), raw.begin() + 12, 0);
        return std::string(raw.begin(), end);
    }
    // The name field holds the name, then nothing but zeros.
    bool NamePaddedWithZeros() const {
        // Checks from the end of the name: for a 3-byte name, bytes 3 to 11 must all be zero.
        return std::all_of(raw.begin() + static_cast<long>(Name().size()), raw.begin() + 12,
                           [](uint8_t c) { return c == 0; });
    }
    // Frame layout: name 0-11, entry id 12, entry bytes 16-27, exit id 28, exit bytes 32-43, pause
    // 44-47. Read demands frames of at least 48 bytes, so all of these stay inside raw.
    uint32_t EntryId() const { return PlayListU32(raw, 12); }
    std::vector<uint8_t> Entry() const { return std::vector<uint8_t>(raw.begin() + 16, raw.begin() + 28); }
    uint32_t ExitId() const { return PlayListU32(raw, 28); }
    std::vector<uint8_t> Exit() const { return std::vector<uint8_t>(raw.begin() + 32, raw.begin() + 44); }
    // Read as signed, so 0xFFFFFFFF gives -1.
    int32_t Pause() const { return static_cast<int32_t>(PlayListU32(raw, 44)); }
};

struct PlayListTask {
    std::vector<uint8_t> raw;
    std::vector<PlayListFrame> frames;
    std::vector<PlayListTask> members;
    // Tasks are at least 8 bytes, which covers the flags and count words.
    uint32_t Flags() const { return PlayListU32(raw, 0); }
    uint32_t Count() const { return PlayListU32(raw, 4); }
};

struct PlayList {
    uint32_t version = 0, taskCount = 0, taskSize = 0, frameSize = 0;
    std::vector<PlayListTask> tasks;

    // Every frame name in file order, through sequences.
    std::vector<std::string> FrameNames() const {
        std::vector<std::string> names;
        // Collects depth-first, a task's own frames before its members', which is file order.
        for (const auto& t : tasks) Collect(t, names);
        return names;
    }

private:
    static void Collect(const PlayListTask& t, std::vector<std::string>& names) {
        for (const auto& f : t.frames) names.push_back(f.Name());
        for (const auto& m : t.members) Collect(m, names);
    }
};

class PlayListReader {
public:
    explicit PlayListReader(const std::vector<uint8_t>& b) : b_(b) {}

    PlayList Read() {
        PlayList p;
        static const uint8_t kMagic[8] = {0x8B, 'R', 'D', 'F', 0x0D, 0x0A, 0x1A, 0x0A};
        const std::vector<uint8_t> magic = Take(8);
        if (!std::equal(magic.begin(), magic.end(), kMagic)) throw std::runtime_error("not a play list");
        if (Word() != 16) throw std::runtime_error("header size not 16");
        p.version = Word();
        p.taskCount = Word();
        p.taskSize = Word();
        p.frameSize = Word();
        // These minimums keep every accessor offset inside its record.
        if (p.taskSize < 8 || p.frameSize < 48) throw std::runtime_error("record sizes too small");
        taskSize_ = p.taskSize;
        frameSize_ = p.frameSize;
        for (uint32_t i = 0; i < p.taskCount; ++i) p.tasks.push_back(ReadTask(true));
        if (pos_ != b_.size()) throw std::runtime_error(std::to_string(b_.size() - pos_) + " bytes after the last record");
        return p;
    }

private:
    PlayListTask ReadTask(bool topLevel) {
        PlayListTask t;
        t.raw = Take(taskSize_);
        const bool sequence = (t.Flags() & 64) != 0;
        // Only a top-level task may be a sequence; a member with bit 64 is rejected.
        if (!topLevel && sequence) throw std::runtime_error("a sequence inside a sequence");
        for (uint32_t i = 0; i < t.Count(); ++i) {
            if (sequence)
                t.members.push_back(ReadTask(false));
            else
                t.frames.push_back(PlayListFrame{Take(frameSize_)});
        }
        return t;
    }
    uint32_t Word() { return PlayListU32(Take(4), 0); }
    std::vector<uint8_t> Take(size_t n) {
        if (pos_ + n > b_.size()) throw std::runtime_error("play list ends inside a record");
        std::vector<uint8_t> r(b_.begin() + static_cast<long>(pos_), b_.begin() + static_cast<long>(pos_ + n));
        pos_ += n;
        return r;
    }

    const std::vector<uint8_t>& b_;
    size_t pos_ = 0;
    uint32_t taskSize_ = 0, frameSize_ = 0;
};

inline PlayList ReadPlayList(const std::vector<uint8_t>& b) { return PlayListReader(b).Read(); }

}  // namespace testsupport
