#include "configtool/core/param_ranges.h"

#include <algorithm>
#include <span>

#include "cardcontrol/params/param_ini_file.h"
#include "cardcontrol/params/param_layout.h"
#include "configtool/core/tool_text.h"

namespace configtool {

namespace {

struct NamedRange {
    std::string_view field;
    ParamRange range;
};

// Fields the image layout leaves out because they share bytes: their widths.
constexpr NamedRange kSharedByteFields[] = {
    {"ChecksumForParameterLoading", {0, 255}},
    {"Data63", {0, 255}},
    {"Data115to116", {0, 255}},
    {"OutputWidth_LanA", {0, 15}},
    {"OutputWidth_LanB", {0, 15}},
    {"OutputWidth_LanC", {0, 15}},
    {"OutputWidth_LanD", {0, 15}},
    {"Data111_b6tob7", {0, 3}},
};

// Where the pages' lists offer fewer choices than the field's width holds. Edits that clamp
// tighter than a width are left out: a card's own image may hold more there (an erased
// adjust-brightness size reads 256), and the tool's export of it must still initialise a card.
constexpr NamedRange kPageRanges[] = {
    {"ScanningMode", {0, 6}},          // static to 1/32 scanning (1/32 is stored as 6)
    {"ConstantCurrentStyle", {0, 6}},  // the seven driver chips
    {"MappingRed", {0, 2}},            // red, green or blue
    {"MappingGreen", {0, 2}},
    {"MappingBlue", {0, 2}},
    {"AdustBrightSetDataSource", {0, 2}},  // its three choices
};

// Keys whose 0 the INI reader itself takes as 1.
constexpr std::string_view kIniZeroMeansOne[] = {"ScanningBoardTotalRow", "ScanningBoardTotalColumn"};

const NamedRange* FindRange(std::span<const NamedRange> table, std::string_view field) {
    const auto it = std::find_if(table.begin(), table.end(), [&](const NamedRange& r) { return r.field == field; });
    return it == table.end() ? nullptr : &*it;
}

// The values a field's place in the image holds.
ParamRange WidthRange(const cardparams::BaseFieldLayout& field) {
    const long long values = 1LL << field.Width();
    switch (field.coding) {
        case cardparams::FieldCoding::Plain: return {0, values - 1};
        case cardparams::FieldCoding::MinusOne: return {1, values};
        case cardparams::FieldCoding::Negated: return {0, 1};
        case cardparams::FieldCoding::ScanRange: return {1, values * 16};
    }
    return {0, values - 1};
}

// The INI key of a layout field: digits lead without the member's underscore, array
// elements count from 1.
std::string KeyOf(const cardparams::BaseFieldLayout& field) {
    static const std::vector<std::string> arrays = [] {
        std::vector<std::string> names;
        for (const auto& f : cardparams::BaseFieldLayouts())
            if (f.index > 0 && std::find(names.begin(), names.end(), f.name) == names.end()) names.push_back(f.name);
        return names;
    }();
    std::string key = field.name[0] == '_' ? field.name + 1 : field.name;
    if (std::find(arrays.begin(), arrays.end(), field.name) != arrays.end()) key += "_" + std::to_string(field.index + 1);
    return key;
}

std::string RangeText(const ParamRange& range) {
    return std::to_string(range.low) + ".." + std::to_string(range.high);
}

// A text key's longest value: the bytes of its field (the version as three digits).
size_t TextFieldLength(const std::string& field) {
    return field == "OrderNumber" ? sizeof(cardparams::SystemConfigureParam::OrderNumber) : 3;
}

// What is wrong with a text key's value; empty when nothing is.
std::string TextProblem(const cardparams::IniFieldValue& value) {
    const size_t most = TextFieldLength(value.field);
    if (value.text.size() > most)
        return value.key + " is " + std::to_string(value.text.size()) + " characters long; its field holds " +
               std::to_string(most);
    if (value.field != "ProtocolVersionNumber") return {};
    // Each character is one number of the version: a missing one or another sign would give
    // the card a version no firmware speaks.
    const bool digits = std::all_of(value.text.begin(), value.text.end(), [](char c) { return c >= '0' && c <= '9'; });
    return value.text.size() == most && digits ? std::string() : value.key + "=" + QuotedText(value.text) + " is not three digits";
}

// How many problems, or missing keys, a message names.
constexpr size_t kProblemLinesShown = 8;

// The keys a file lacks, the first few by name.
std::string MissingKeysLine(const std::vector<std::string>& keys) {
    std::string line = "The file lacks " + std::to_string(keys.size()) + (keys.size() == 1 ? " key: " : " keys: ");
    for (size_t i = 0; i < keys.size() && i < kProblemLinesShown; ++i) line += (i ? ", " : "") + keys[i];
    if (keys.size() > kProblemLinesShown) line += " and " + std::to_string(keys.size() - kProblemLinesShown) + " more";
    return line;
}

constexpr int kMarkerOffset = 128;

int SameImageOffset(int offset) { return offset; }

}  // namespace

std::optional<ParamRange> ParamFieldRange(std::string_view field, int index) {
    std::optional<ParamRange> range;
    if (const NamedRange* shared = FindRange(kSharedByteFields, field)) range = shared->range;
    for (const cardparams::BaseFieldLayout& layout : cardparams::BaseFieldLayouts())
        if (layout.name == field && layout.index == index) range = WidthRange(layout);
    if (!range) return std::nullopt;
    if (const NamedRange* page = FindRange(kPageRanges, field)) {
        range->low = std::max(range->low, page->range.low);
        range->high = std::min(range->high, page->range.high);
    }
    return range;
}

std::vector<std::string> IniFileProblems(const std::string& path, cardparams::ProtocolVersion protocol) {
    cardparams::ParamProtocol reading;
    reading.version = protocol;
    std::vector<cardparams::IniFieldValue> values;
    std::vector<std::string> problems;
    if (cardparams::ReadINIFieldValues(path.c_str(), reading, &values) != cardparams::kStatusDone) return problems;
    std::vector<std::string> missing;
    for (const cardparams::IniFieldValue& value : values) {
        switch (value.kind) {
            case cardparams::IniValueKind::Missing: missing.push_back(value.key); break;
            case cardparams::IniValueKind::NotNumber:
                problems.push_back(value.key + "=" + QuotedText(value.text) + " is not a number");
                break;
            case cardparams::IniValueKind::Text:
                if (const std::string problem = TextProblem(value); !problem.empty()) problems.push_back(problem);
                break;
            case cardparams::IniValueKind::Number: {
                if (value.value == 0 && std::find(std::begin(kIniZeroMeansOne), std::end(kIniZeroMeansOne),
                                                  value.key) != std::end(kIniZeroMeansOne))
                    break;
                const std::optional<ParamRange> range = ParamFieldRange(value.field, value.index);
                if (range && (value.value < range->low || value.value > range->high))
                    problems.push_back(value.key + "=" + value.text + " is not within " + RangeText(*range));
                break;
            }
        }
    }
    // A missing key would give the card the reader's default, which no card was made with.
    if (!missing.empty()) problems.insert(problems.begin(), MissingKeysLine(missing));
    return problems;
}

std::vector<std::string> CardImageProblems(const ConfigMemoryImage& image) {
    if (image[kMarkerOffset] != 'R' || image[kMarkerOffset + 1] != 'T')
        return {"It is not a card parameter image: bytes 128-129 do not hold \"RT\"."};
    std::vector<std::string> problems;
    for (const cardparams::BaseFieldLayout& field : cardparams::BaseFieldLayouts()) {
        const long long value = field.Decode(cardparams::ReadFieldBits(field, image.data(), SameImageOffset));
        const std::optional<ParamRange> range = ParamFieldRange(field.name, field.index);
        if (range && (value < range->low || value > range->high))
            problems.push_back(KeyOf(field) + "=" + std::to_string(value) + " is not within " + RangeText(*range));
    }
    return problems;
}

std::string ProblemLines(const std::vector<std::string>& problems) {
    std::string text;
    for (size_t i = 0; i < problems.size() && i < kProblemLinesShown; ++i) text += (i ? "\n" : "") + problems[i];
    if (problems.size() > kProblemLinesShown)
        text += "\n(and " + std::to_string(problems.size() - kProblemLinesShown) + " more)";
    return text;
}

}  // namespace configtool
