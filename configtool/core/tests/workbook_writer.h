#pragma once
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// Writes .xls workbooks for tests with /usr/bin/python3 and python3-xlwt, as a user's
// spreadsheet program would.
namespace cfgtest {

// A number, a text or an empty cell.
class Cell {
public:
    Cell() = default;
    Cell(std::nullptr_t) {}
    Cell(int value) : json_(std::to_string(value)) {}
    Cell(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", value);
        json_ = text;
    }
    Cell(const char* text) : Cell(std::string(text)) {}
    Cell(const std::string& text) {
        json_ = "\"";
        for (unsigned char c : text) {
            if (c == '"' || c == '\\') {
                json_ += '\\';
                json_ += static_cast<char>(c);
            } else if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                json_ += escaped;
            } else {
                json_ += static_cast<char>(c);
            }
        }
        json_ += "\"";
    }
    const std::string& Json() const { return json_; }

private:
    std::string json_ = "null";
};

using Row = std::vector<Cell>;

struct Sheet {
    std::string name;
    std::vector<Row> rows;
};

// Writes the sheets to path; true when the script succeeded.
inline bool WriteWorkbook(const std::string& path, const std::vector<Sheet>& sheets) {
    std::string json = "{\"sheets\":[";
    for (size_t s = 0; s < sheets.size(); ++s) {
        json += (s ? "," : "") + std::string("{\"name\":") + Cell(sheets[s].name).Json() + ",\"rows\":[";
        for (size_t r = 0; r < sheets[s].rows.size(); ++r) {
            json += r ? ",[" : "[";
            for (size_t c = 0; c < sheets[s].rows[r].size(); ++c) json += (c ? "," : "") + sheets[s].rows[r][c].Json();
            json += "]";
        }
        json += "]}";
    }
    json += "]}";
    const std::string contentPath = path + ".json";
    std::ofstream(contentPath) << json;
    // The script lives beside these tests; other folders' tests use it too.
    const std::string script = std::string(LEDSUITE_SOURCE_DIR) + "/configtool/core/tests/data/write_xls.py";
    const std::string command = "/usr/bin/python3 " + script + " '" + path + "' '" + contentPath + "'";
    const bool ok = std::system(command.c_str()) == 0;
    std::remove(contentPath.c_str());
    return ok;
}

inline bool WriteWorkbook(const std::string& path, std::vector<Row> rows) {
    return WriteWorkbook(path, {Sheet{"Sheet1", std::move(rows)}});
}

}  // namespace cfgtest
