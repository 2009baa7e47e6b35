#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "signsoft/text/qv_edit_model.h"

class TQVHistory;

// The rich-text message stream: the ".qvt" file, the editor's clipboard format and the
// content of paste and attribute undo records. A chunked little-endian stream of the page
// properties, the background picture, the items the text uses (renumbered in order of first
// use) and the cells of the text.
namespace qvt {

inline constexpr uint8_t kMagic[8] = {0x8B, 'Q', 'V', 'T', 0x0D, 0x0A, 0x1A, 0x0A};
inline constexpr uint32_t kVersion = 1;
inline constexpr const char* kClipboardFormat = "cfQVRichText";
inline constexpr const char* kBadFileFormat = "Bad file format";
inline constexpr const char* kNewerVersion = "A newer version of KVT Lumenhall is required.";

// Writes the whole message, or the selection from its earlier to its later end.
void SaveToStream(TQVEditModel& model, platform::Stream& stream, bool selectionOnly);
std::vector<uint8_t> SaveToBytes(TQVEditModel& model, bool selectionOnly);

// Reads a stream and inserts its text at the caret with its attributes; with wholeFile the
// page properties are applied too. The stream is read and checked completely before the
// model is touched, so a broken stream ("Bad file format") or one whose items would not fit
// the model's lists changes nothing. The typing attributes are as before afterwards.
void LoadFromStream(TQVEditModel& model, platform::Stream& stream, bool wholeFile);

// Saves the whole message through a temporary file and a rename; clears Modified.
void SaveToFile(TQVEditModel& model, const std::string& fileName);
// Replaces the message by the file's; the caret goes to the start and the undo history
// (when given) is emptied. A file that cannot be read leaves the message as it was.
void LoadFromFile(TQVEditModel& model, const std::string& fileName, TQVHistory* history = nullptr);

// Inserts plain text at the caret as a paste does: CR gives a line break, characters above
// 31 take the typing attributes, other control characters are dropped.
void InsertPlainText(TQVEditModel& model, const std::u16string& text);

// Takes the typing attributes from the cell after the caret, or from the one before it when
// the caret stands before a break or the end.
void RefreshTypingAttributes(TQVEditModel& model);

// Checks a stream as LoadFromStream into model would, without changing the model: raises
// "Bad file format" for a broken stream, and platform::Exception when a list of the model
// would take more items than its cells can number.
void CheckInsert(const TQVEditModel& model, platform::Stream& stream);

// The number of content cells the stream's text holds (checked like LoadFromStream).
int CountContentCells(platform::Stream& stream);

}  // namespace qvt
