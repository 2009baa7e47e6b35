/*
 * Builds the built-in English language file once and returns it as one string. It writes a
 * [Setting] header, then a [Dialog String] section with one key for each listed dialog control in
 * a fixed order, then a [String Table] section. Each value comes from an exception table when
 * listed there. Otherwise it comes from TemplateText or ProgramString.
 */
#include "configtool/core/builtin_language.h"

#include <string_view>
#include <utility>
#include <vector>

#include "configtool/core/tool_strings.h"

namespace configtool {

namespace {

// One dialog's controls; their order sets the order of the file's keys.
struct DialogKeys {
    int dialogId;
    std::vector<int> controls;  // in file order
};

// The dialog keys of the file, in its order.
const std::vector<DialogKeys>& FileDialogKeys() {
    // Built on first use and kept for the life of the program. Dialogs 139 and 164 both list 1048
    // to 1051, and each is looked up under its own dialog.
    static const std::vector<DialogKeys> keys = {
        {102, {1001, 1006, 1003, 1007, 1005, 1008, 1009, 1013, 1011, 1014, 1226, 3000, 3001, 3002, 3003, 3004,
               3005, 1236, 1298, 1299}},
        {139, {1016, 1020, 1022, 1017, 1024, 1026, 1028, 1030, 1038, 1039, 1040, 1047, 1018, 1049, 1050, 1051,
               1048, 1019, 1063, 1064, 1058, 1059, 1060, 1061, 1062}},
        {164, {3007, 3008, 3009, 3010, 1048, 1049, 1050, 1051}},
        {165, {4000, 4001, 4002, 4003, 4004, 4005, 4006, 4007, 4008, 4009, 4010, 4011, 4012, 4015, 4017}},
        {166, {4200, 4206, 4201, 4209, 4202, 4212, 4203, 4204, 4205}},
        {167, {4412, 4400, 4401, 4402, 4403, 4404, 4405, 4406, 4407, 4408, 4409, 4410, 4411, 4414, 4416}},
        {168, {4614, 4600, 4601, 4625, 4602, 4603, 4604, 4605, 4606, 4607, 4608, 4609, 4610, 4611, 4612, 4613}},
    };
    return keys;
}

struct DialogException {
    int dialogId;
    int controlId;
    const char* text;
};

// Where the file's English differs from the dialog templates (the tab and mode buttons
// have no template text at all).
constexpr DialogException kDialogExceptions[] = {
    {102, 3000, "CONNECTION"},      {102, 3001, "BASIC"},           {102, 3002, "ADVANCED"},
    {102, 3003, "Standard"},        {102, 3004, "Client"},          {102, 3005, "Server"},
    {139, 1058, "Min:"},            {139, 1060, "Max:"},            {139, 1059, "(CD)"},
    {139, 1061, "(CD)"},            {139, 1062, "(CD)"},            {164, 3007, "SystemStatus"},
    {164, 3008, "DisplayMode"},     {164, 3009, "TestingStatus"},   {164, 3010, "ScanningParams"},
    {165, 4000, "Reverse"},         {165, 4001, "Black Screen"},    {165, 4002, "Locked"},
    {165, 4003, "Virtual Pixel"},   {165, 4007, "Zoom"},            {165, 4012, "Sound"},
    {165, 4015, "Left Volumn:"},    {165, 4017, "Right Volumn:"},   {167, 4400, "Red Available"},
    {167, 4401, "Green Available"}, {167, 4414, "Testing Width:"},  {167, 4416, "Testing Height:"},
    {168, 4614, "Scanning Range:"}, {168, 4600, "Brightness Highten"}, {168, 4601, "data reverse"},
};

// String ids whose text in the file is taken from here instead of from ProgramString.
constexpr std::pair<int, const char*> kStringExceptions[] = {
    {203, "Corvalinder V4.1.0"}, {207, "Disconnect Server"}, {208, "Start Server"},
    {209, "Stop Server"},        {227, "Set device working at standard mode."},
    {261, "Large Pixle(8to1)"},  {302, "Import Settings"},  {303, "Export Settings"},
};

// Ids 203 to 304 inclusive are tried in turn.
constexpr int kFirstFileString = 203;
constexpr int kLastFileString = 304;

// Linear search; an exception wins over the template text, and the first matching entry is used.
const char* DialogValue(int dialogId, int controlId) {
    for (const DialogException& e : kDialogExceptions)
        if (e.dialogId == dialogId && e.controlId == controlId) return e.text;
    return TemplateText(dialogId, controlId);
}

const char* StringValue(int id) {
    for (const auto& [exceptionId, text] : kStringExceptions)
        if (exceptionId == id) return text;
    return ProgramString(id);
}

std::string Build() {
    // Every line ends in CR LF.
    constexpr std::string_view eol = "\r\n";
    std::string file;
    const auto line = [&](std::string_view text) {
        file += text;
        file += eol;
    };
    line("[Setting]");
    line("Language=English");
    line("");
    line("[Dialog String]");
    // Begins with a semicolon, so it is not read as a key.
    line(";IDD100_Title=Corvalinder V4.1.0");
    for (const DialogKeys& dialog : FileDialogKeys()) {
        for (int control : dialog.controls) {
            const char* value = DialogValue(dialog.dialogId, control);
            // Keys read IDD<dialog>_<control>; a null value still writes the key, with an empty
            // value.
            line("IDD" + std::to_string(dialog.dialogId) + "_" + std::to_string(control) + "=" + (value ? value : ""));
        }
    }
    line("");
    line("[String Table]");
    for (int id = kFirstFileString; id <= kLastFileString; ++id) {
        // An id with no text writes no line at all.
        if (const char* value = StringValue(id)) line("IDS_STRINGTABLE_" + std::to_string(id) + "=" + value);
    }
    return file;
}

}  // namespace

const std::string& BuiltInLanguageFile() {
    // A function-local static is built on the first call only, and C++ makes that first
    // initialisation thread-safe.
    static const std::string file = Build();
    return file;
}

}  // namespace configtool
