#pragma once
#include <span>

// The configuration tool's own texts: its string table and the English texts of the
// controls of its dialog templates. A language file replaces them key by key
// (language_texts.h); these are what shows when it has no text.
namespace configtool {

struct StringTableEntry {
    int id;
    const char* text;  // UTF-8
};

// Every entry of the string table, in id order.
std::span<const StringTableEntry> ProgramStringTable();
// The text of string id; nullptr when the table has no such id.
const char* ProgramString(int id);

struct TemplateTextEntry {
    int dialogId;
    int controlId;
    const char* text;
};

// The control texts of the dialog templates that the built-in language file covers
// (main dialog 102, basic page 139, advanced container 164 and pages 165 to 168).
std::span<const TemplateTextEntry> DialogTemplateTexts();
// The template text of control controlId of dialog dialogId; nullptr when it has none.
const char* TemplateText(int dialogId, int controlId);

}  // namespace configtool
