#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "signsoft/text/page_properties.h"
#include "signsoft/text/qv_edit_model.h"

// One recorded change of a text message.
class TQVOperation {
public:
    enum Group : uint8_t { ogTyping = 0, ogDeletion = 1, ogAttribute = 2, ogCaret = 3, ogParagraph = 4, ogPage = 5 };
    enum Kind : uint8_t {
        okInsert = 0,     // inserted cell or text
        okOverwrite = 1,  // character removed by overwrite
        okAttribute = 2,
        okCaret = 3,
        okParagraph = 4,
        okPage = 5,
        okPaste = 6,
        okRemove = 7,  // removed selection, or the one cell of a Delete or Backspace
    };
    enum Flag : uint16_t {
        ofFont = 0x01,
        ofColor = 0x02,
        ofText = 0x04,
        ofSingleCell = 0x08,
        ofBackwards = 0x10,
        ofSelectionBackwards = 0x20,
        ofOutline = 0x40,
        ofOutlineColor = 0x80,
    };
    // Paragraph before of a paragraph that had no mark of its own.
    static constexpr uint16_t kNoParagraphMark = 0xFFFF;

    void WriteToStream(platform::Stream& stream) const;
    void ReadFromStream(platform::Stream& stream);

    uint8_t GroupId = ogTyping;
    uint8_t KindId = okInsert;
    // Kind 2 without a selection: the font in force before. Other kinds: the paragraph marks
    // of the caret's run of non-content cells that stood before the cells typed, overwritten
    // or selected, where undo and redo put them again (caret records count content cells only).
    uint32_t Position = 0;
    // Kind 2 without a selection: how many content cells the font at the caret reached, up to
    // the next font cell. Undo and redo change exactly those cells: attribute cells that only
    // restate the font in force come and go with other edits, so the next font cell at undo
    // time is not always the one the change stopped at.
    uint32_t Reach = 0;
    uint16_t Flags = 0;
    std::vector<uint8_t> StreamBytes;  // message stream of the selection (kinds 2, 6, 7)
    std::u16string Text;
    uint16_t Font = 0;
    uint16_t Color = 0;  // bit 15: custom pair
    uint8_t Outline = 0;
    uint32_t OutlineColor = 255;
    uint16_t ParagraphBefore = 0;
    uint16_t ParagraphAfter = 0;
    uint32_t Cell = 0;
    int32_t CaretOffset = 0;   // content cells from the old caret to the new
    int32_t NewSelection = 0;  // new anchor relative to the new caret (0 = none)
    int32_t OldSelection = 0;  // old anchor relative to the old caret
    TPageProperties PropertiesBefore;
    TPageProperties PropertiesAfter;
};

// What a paste finds on the clipboard: the rich-text stream, the Unicode text, or both.
struct TQVClipboardData {
    std::optional<std::vector<uint8_t>> RichText;
    std::optional<std::u16string> Text;
};

// The undo history of a text message. Every change goes through it: it changes the model,
// records the change in a temporary file and sets Modified. Records of one group that follow
// each other undo and redo as one step, but for a paste, which is a step of its own; like
// records merge as they are added.
class TQVHistory {
public:
    explicit TQVHistory(TQVEditModel& model);
    ~TQVHistory();
    TQVHistory(const TQVHistory&) = delete;
    TQVHistory& operator=(const TQVHistory&) = delete;

    // Types a cell at the caret, replacing the selection; with overwrite a character after
    // the caret is replaced.
    void Type(uint32_t cell, bool overwrite = false);
    // Removes the selection, or the content cell before (backwards) or after the caret.
    void Delete(bool backwards);
    // Replaces the selection by the clipboard content, the rich text first.
    void Paste(const TQVClipboardData& clipboard);
    void SetFont(const TQVFont& font);
    // index 26 is the custom pair fore/back.
    void SetColor(int index, uint32_t fore, uint32_t back);
    void SetOutline(uint8_t outline);
    void SetOutlineColor(uint32_t value);
    void SetParagraph(const TQVParaFormat& format);
    void SetPageProperties(const TPageProperties& properties);
    // Records a caret move that already happened (logical positions; anchor 0 = none).
    void RecordCaretMove(int oldCaret, int oldAnchor);

    void Undo();
    void Redo();
    void Clear();
    bool CanUndo() const { return top_ > 0; }
    bool CanRedo() const { return top_ < RecordCount(); }

    size_t RecordCount() const { return offsets_.size() - 1 + (open_ ? 1 : 0); }
    const std::string& FileName() const { return fileName_; }
    // Reads record index (for tests and the history's own use).
    TQVOperation ReadRecord(size_t index);

private:
    void Add(TQVOperation op);
    // Merges prev into op (prev is used up); false when both stay. dropped: the merged
    // record is not needed.
    bool Merge(TQVOperation& prev, TQVOperation& op, bool& dropped) const;
    // Writes the record on top to the file when it is still held in memory.
    void Flush();
    TQVOperation ReadFileRecord(size_t index);
    void Truncate(uint64_t size);
    // Whether two records that follow each other undo and redo as one step.
    static bool SameStep(const TQVOperation& earlier, const TQVOperation& later);
    void UndoOperation(const TQVOperation& op);
    void RedoOperation(const TQVOperation& op);

    // Editing steps on the model.
    void RemoveSelection(uint8_t group, uint8_t extraFlags);
    void ApplyToSelection(uint32_t cell);
    // Content cells from the caret up to the next font cell.
    int FontReachFromCaret() const;
    // Gives the reach content cells after the caret the font; with reach 0 the font cell
    // at the caret alone.
    void ApplyFontToReach(uint16_t font, uint32_t reach);
    void DeleteSelectionKeepingLook();
    // pastLeadingMark: typed after the mark at the start of the caret's paragraph.
    void InsertTypedKeepingLook(const std::u16string& text, bool pastLeadingMark = true);
    void InsertCellKeepingLook(uint32_t cell);
    void SelectContentCells(int n);
    void MoveCaretByContentCells(int n);
    void SetAnchorByContentCells(int n);
    void InsertStream(const std::vector<uint8_t>& bytes);
    // Moves the caret past its paragraph's mark when the mark stands in the run after it.
    void StepPastLeadingParagraphMark();
    // Widens or narrows the selection so that it holds as many paragraph marks before its
    // first and after its last content cell as the saved stream does.
    void FitSelectionToStreamMarks(const std::vector<uint8_t>& bytes);
    // The same with the numbers of marks given.
    void FitSelectionMarks(int leading, int trailing);
    // Selects back from the caret over the run before it up to its marks-th paragraph mark.
    void SelectMarksBeforeCaret(int marks);
    // Selects count paragraph marks of the caret's run, after the first before of them.
    void SelectRunMarks(int before, int count);
    // Moves the caret in its run to where marks paragraph marks stand before it, as far on as
    // the run goes before the next mark.
    void MoveCaretAfterRunMarks(int marks);
    void ApplyTypingAttributes(const TQVOperation& op);
    uint16_t TypingColorValue();
    uint16_t ParagraphAtCaret() const;
    // Sets, or with kNoParagraphMark removes, the mark of the caret's paragraph.
    void PutParagraphMark(uint16_t format);
    int ContentCellsBeforeCaret() const;

    TQVEditModel& model_;
    std::string fileName_;
    std::unique_ptr<platform::FileStream> file_;
    std::vector<uint64_t> offsets_{0};  // record starts; the last entry is the end of the last record
    size_t top_ = 0;
    // The record on top while records may still merge into it; it is not in the file yet.
    std::optional<TQVOperation> open_;
};
