// The language mechanism over language files in a program folder and a data folder of
// the test's own, and the built-in English file as Python's configparser reads it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "configtool/core/builtin_language.h"
#include "configtool/core/language_texts.h"
#include "configtool/core/tool_strings.h"
#include "platform/core/profile_ini.h"
#include "platform/core/tests/temp_dir.h"

using namespace configtool;

namespace {

// A dialog as the window code would present it.
class FakeDialog : public LanguageDialogView {
public:
    // Each Child initializer below holds a number, a class name and a flag, in that order. The
    // text beside it is what SetChildText last wrote, so a test sees which controls the language
    // code changed.
    struct Control {
        Child child;
        std::string text;
    };

    void SetTitle(const std::string& text) override { title = text; }
    int TabCount() const override { return static_cast<int>(tabs.size()); }
    // The index is used without a bounds check, so callers must keep it below TabCount().
    void SetTabText(int index, const std::string& text) override { tabs[static_cast<size_t>(index)] = text; }
    int ChildCount() const override { return static_cast<int>(controls.size()); }
    Child ChildAt(int index) const override { return controls[static_cast<size_t>(index)].child; }
    // As with tabs, the index must be below ChildCount(), because the vector is indexed directly.
    void SetChildText(int index, const std::string& text) override { controls[static_cast<size_t>(index)].text = text; }

    // Starts with a value no language file holds, so a test can tell whether SetTitle was called.
    std::string title = "template title";
    std::vector<std::string> tabs;
    std::vector<Control> controls;
};

class LanguageTextsTest : public ::testing::Test {
protected:
    // dir_ is declared before folders_, so the temporary folder already exists when this
    // initializer builds both paths from it. Only the two base folders are created; each
    // "Language" subfolder appears when a test adds a file, which lets a test run with no language
    // folder at all.
    LanguageTextsTest() : folders_{dir_ / "program/", dir_ / "data/"} {
        std::filesystem::create_directories(folders_.program);
        std::filesystem::create_directories(folders_.data);
    }

    // A language file in the program's (or the data folder's) "Language" folder.
    std::string AddLanguageFile(const std::string& fileName, const std::string& text, bool inData = false) {
        // A file goes into the program's language folder unless inData is set, and the folder is
        // created on demand.
        const std::string folder = inData ? folders_.DataLanguageFolder() : folders_.ProgramLanguageFolder();
        std::filesystem::create_directories(folder);
        WriteText(folder + fileName, text);
        // The full path is returned so a test can later rewrite, read or compare the file.
        return folder + fileName;
    }

    std::string RecordedLanguage() const {
        // "(none)" tells a setting that was never written apart from one written empty.
        return platform::IniFile(folders_.LanguageSettingPath()).ReadString("Setting", "Language", "(none)");
    }

    TempDir dir_;
    ToolFolders folders_;
};

// Lines end in CRLF, and "\\n" puts a backslash and an n into the file, which lookups may or may
// not decode. IDD7_14 and IDS_STRINGTABLE_213 are empty on purpose. IDD102_3000 and
// IDS_STRINGTABLE_212 carry padding that lookups trim. IDS_STRINGTABLE_215 repeats the text of 212
// so searches can be told apart by their start id.
const char kTestLanguage[] =
    "[Setting]\r\nLanguage=Test\r\n"
    "[Dialog String]\r\n"
    "IDD7_Title=Title\\nraw\r\n"
    "IDD7_Sheet_Caption_2=Second tab\r\n"
    "IDD7_10=one\\ntwo\\tthree\\rfour\r\n"
    "IDD7_11=hidden text\r\n"
    "IDD7_12=edit text\r\n"
    "IDD7_13=button text\r\n"
    "IDD7_65535=static text\r\n"
    "IDD7_14=\r\n"
    "IDD102_3000=   HOME tab   \r\n"
    "[String Table]\r\n"
    "IDS_STRINGTABLE_212=  Read fine  \r\n"
    "IDS_STRINGTABLE_213=\r\n"
    "IDS_STRINGTABLE_214=line\\nbreak\r\n"
    "IDS_STRINGTABLE_215=Read fine\r\n";

TEST_F(LanguageTextsTest, ApplyLanguageToDialogChangesVisibleStaticsAndButtonsOnly) {
    AddLanguageFile("test.ini", kTestLanguage);
    LanguageTexts texts(folders_);
    texts.SelectLanguageFile("Test");

    FakeDialog dialog;
    dialog.tabs = {"first", "second", "third"};
    dialog.controls = {
        {{10, "Static", true}, "10"},  {{11, "STATIC", false}, "11"}, {{12, "EDIT", true}, "12"},
        {{13, "Button", true}, "13"},  {{-1, "STATIC", true}, "-1"}, {{65535, "STATIC", true}, "65535"},
        {{14, "STATIC", true}, "14"},  {{15, "BUTTON", true}, "15"},
    };
    // The 7 picks the IDD7_ keys.
    texts.ApplyLanguageToDialog(dialog, 7);
    EXPECT_EQ(dialog.title, "Title\\nraw");  // titles keep their escapes
    // IDD7_Sheet_Caption_2 changes the tab at index 1, so caption numbers count from 1. The tabs
    // with no key keep their text.
    EXPECT_EQ(dialog.tabs, (std::vector<std::string>{"first", "Second tab", "third"}));
    // The expected texts, in control order: 10 gets its text with the escapes decoded; 11 (flag
    // false) and 12 ("EDIT") stay; 13 changes; -1 stays; 65535 keeps its text although IDD7_65535
    // exists; 14 keeps its text because its value is empty; 15 has no key.
    const std::vector<std::string> expected = {"one\ntwo\tthree\rfour", "11", "12", "button text", "-1", "65535",
                                               "14", "15"};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(dialog.controls[i].text, expected[i]) << i;
}

TEST_F(LanguageTextsTest, LookupsTrimAndFallBackToTheProgramsTexts) {
    AddLanguageFile("test.ini", kTestLanguage);
    LanguageTexts texts(folders_);
    texts.SelectLanguageFile("Test");
    EXPECT_EQ(texts.GetDialogItemText(102, 3000), "HOME tab");
    // A missing dialog key gives an empty text, with no program fall-back.
    EXPECT_EQ(texts.GetDialogItemText(102, 3001), "");
    EXPECT_EQ(texts.ReadLanguageText(LanguageTexts::kDialogString, "IDD7_10"), "one\ntwo\tthree\rfour");
    // Section 2 holds no IDD7_10, so the result is empty even though the dialog section has the
    // key.
    EXPECT_EQ(texts.ReadLanguageText(2, "IDD7_10"), "");
    EXPECT_EQ(texts.GetStringTableText(212), "Read fine");
    EXPECT_EQ(texts.GetStringTableText(213), ProgramString(213));  // empty value: the program's
    EXPECT_EQ(texts.GetStringTableText(214), "line\nbreak");
    // Id 354 is not in the file, so the program's own text is returned, trimmed.
    EXPECT_EQ(texts.GetStringTableText(354), "Fastest");  // the program's, trimmed
    // Id 9999 is in neither the file nor the program's strings, which gives "".
    EXPECT_EQ(texts.GetStringTableText(9999), "");
    EXPECT_EQ(texts.CurrentLanguageName(), "Test");
}

TEST_F(LanguageTextsTest, FindStringTableIdComparesTheStoredText) {
    AddLanguageFile("test.ini", kTestLanguage);
    LanguageTexts texts(folders_);
    texts.SelectLanguageFile("Test");
    // The search runs from the first id to the last and returns the first id whose stored text
    // matches. Here 212 comes before 215.
    EXPECT_EQ(texts.FindStringTableId("Read fine", 203, 353), 212);
    // Starting at 213 skips 212, so the duplicate at 215 is found. 0 means no match.
    EXPECT_EQ(texts.FindStringTableId("Read fine", 213, 353), 215);
    EXPECT_EQ(texts.FindStringTableId("line\nbreak", 203, 353), 0);  // stored with its escape
    EXPECT_EQ(texts.FindStringTableId("line\\nbreak", 203, 353), 214);
    // An empty text finds nothing, although 213 is stored empty and lies in the range.
    EXPECT_EQ(texts.FindStringTableId("", 203, 353), 0);  // a cleared status line
}

// A search reads the file once, as it is then and in the encoding it has then; the next
// search reads it again.
TEST_F(LanguageTextsTest, EachSearchReadsTheFileAsItIsThen) {
    const std::string path = AddLanguageFile(
        "test.ini", "[Setting]\r\nLanguage=Test\r\n[String Table]\r\nIDS_STRINGTABLE_204=Connect\xC3\xA9\r\n");
    LanguageTexts texts(folders_);
    texts.SelectLanguageFile("Test");
    // The file is in UTF-8 here.
    EXPECT_EQ(texts.FindStringTableId("Connecté", 203, 353), 204);
    // Saved again in the ANSI code page, with the text under another id.
    WriteText(path, "[Setting]\r\nLanguage=Test\r\n[String Table]\r\nIDS_STRINGTABLE_205=Connect\xE9\r\n");
    // After the rewrite the same search finds 205, so each search reads the file again and
    // converts the single-byte text to match the UTF-8 query.
    EXPECT_EQ(texts.FindStringTableId("Connecté", 203, 353), 205);
    // A plain lookup reads the rewritten file too, and returns its single-byte é as UTF-8.
    EXPECT_EQ(texts.GetStringTableText(205), "Connecté");
}

TEST_F(LanguageTextsTest, TheFirstFileByNameWinsAndTheProgramsFolderFirst) {
    // Written in the other order, so that directory order would give the wrong one.
    AddLanguageFile("b.ini", "[Setting]\r\nLanguage=Deutsch\r\n[String Table]\r\nIDS_STRINGTABLE_204=from b\r\n");
    AddLanguageFile("a.ini", "[Setting]\r\nLanguage=Deutsch\r\n[String Table]\r\nIDS_STRINGTABLE_204=from a\r\n");
    // The data folder's 0.ini would come first by name, but the program's folder is searched
    // before it.
    const std::string data = AddLanguageFile(
        "0.ini", "[Setting]\r\nLanguage=Deutsch\r\n[String Table]\r\nIDS_STRINGTABLE_204=from data\r\n", true);
    AddLanguageFile("folder.ini/x.ini", "[Setting]\r\nLanguage=Deutsch\r\n");
    LanguageTexts texts(folders_);
    texts.SelectLanguageFile("Deutsch");
    // a.ini wins over b.ini, so files are taken in name order, not creation order.
    EXPECT_EQ(texts.LanguageFilePath(), folders_.ProgramLanguageFolder() + "a.ini");
    EXPECT_EQ(texts.GetStringTableText(204), "from a");
    // Choosing a language records its name in the setting file.
    EXPECT_EQ(RecordedLanguage(), "Deutsch");

    std::filesystem::remove_all(folders_.ProgramLanguageFolder());
    // With the program's Language folder removed, the recorded "Deutsch" is found in the data
    // folder's 0.ini.
    texts.SelectLanguageFile("");  // the recorded choice
    EXPECT_EQ(texts.LanguageFilePath(), data);
}

TEST_F(LanguageTextsTest, WithoutALanguageFolderTheBuiltInFileIsWrittenAndChosen) {
    LanguageTexts texts(folders_);
    texts.SelectLanguageFile("");
    // With no language files at all, the built-in text is written to this fixed name in the data
    // folder.
    const std::string builtIn = folders_.DataLanguageFolder() + "Corvalin_eng.ini";
    EXPECT_EQ(texts.LanguageFilePath(), builtIn);
    EXPECT_EQ(ReadText(builtIn), BuiltInLanguageFile());
    EXPECT_EQ(RecordedLanguage(), "English");
    EXPECT_EQ(texts.GetDialogItemText(102, 3000), "CONNECTION");
    EXPECT_EQ(texts.GetStringTableText(203), "Corvalinder V4.1.0");
    // Id 546 is absent from the built-in file, so the program's text fills in.
    EXPECT_EQ(texts.GetStringTableText(546), ProgramString(546));

    // A language that no file names falls back the same way.
    texts.SelectLanguageFile("Klingon");
    EXPECT_EQ(texts.LanguageFilePath(), builtIn);
    EXPECT_EQ(RecordedLanguage(), "English");
}

// The fall-back to the built-in file never writes over a user's file of its name: that file
// is moved aside, stays a language file, and the caller learns where it went.
TEST_F(LanguageTextsTest, AUsersFileWhereTheBuiltInFileGoesIsKeptAside) {
    const std::string builtIn = folders_.DataLanguageFolder() + "Corvalin_eng.ini";
    const std::string edited = "[Setting]\r\nLanguage=Mine\r\n[String Table]\r\nIDS_STRINGTABLE_212=My words\r\n";
    // A user's own file sits where the built-in file would be written.
    AddLanguageFile("Corvalin_eng.ini", edited, true);
    LanguageTexts texts(folders_);

    // The returned string is the new path of the user's file that was moved aside; it is empty
    // when nothing was moved.
    const std::string kept = texts.SelectLanguageFile("Klingon");
    EXPECT_EQ(kept, folders_.DataLanguageFolder() + "Corvalin_eng.kept.ini");
    EXPECT_EQ(ReadText(kept), edited);
    EXPECT_EQ(texts.LanguageFilePath(), builtIn);
    EXPECT_EQ(ReadText(builtIn), BuiltInLanguageFile());
    EXPECT_EQ(RecordedLanguage(), "English");
    // Still a language of the list, and chosen by its name.
    EXPECT_EQ(texts.FillLanguageCombo().names, (std::vector<std::string>{"English", "Mine"}));
    EXPECT_EQ(texts.SelectLanguageFile("Mine"), "");
    EXPECT_EQ(texts.GetStringTableText(212), "My words");

    // The built-in file itself is written again without a move; a second user's file goes
    // to the next free name.
    EXPECT_EQ(texts.SelectLanguageFile("Klingon"), "");
    // Other content under the built-in name counts as a user's file again.
    WriteText(builtIn, "[Setting]\r\nLanguage=Other\r\n");
    // The kept name is taken, so the file goes to the next numbered name and the first kept copy
    // is left alone.
    EXPECT_EQ(texts.SelectLanguageFile("Klingon"), folders_.DataLanguageFolder() + "Corvalin_eng.kept2.ini");
    EXPECT_EQ(ReadText(kept), edited);
    EXPECT_EQ(ReadText(builtIn), BuiltInLanguageFile());
}

TEST_F(LanguageTextsTest, WithoutAWritableFolderTheProgramsTextsShow) {
    // A regular file named "file" makes the data path below it impossible to create.
    WriteText(dir_ / "file", "not a folder");
    const ToolFolders blocked{folders_.program, dir_ / "file/data/"};
    LanguageTexts texts(blocked);
    texts.SelectLanguageFile("");
    // The path is reported even though nothing could be written there.
    EXPECT_EQ(texts.LanguageFilePath(), blocked.DataLanguageFolder() + "Corvalin_eng.ini");
    EXPECT_EQ(texts.GetStringTableText(203), ProgramString(203));
    // Dialog keys have no program fall-back, so without a file they read as "".
    EXPECT_EQ(texts.GetDialogItemText(102, 3000), "");
    // Judging by these two calls, the result is 0 when the file cannot be written and 1 when it
    // can.
    EXPECT_EQ(LanguageTexts::WriteDefaultLanguageFile(blocked.data + "x.ini"), 0);
    EXPECT_EQ(LanguageTexts::WriteDefaultLanguageFile(dir_ / "x.ini"), 1);
}

TEST_F(LanguageTextsTest, FilesInTheAnsiCodePageAreConverted) {
    // This file holds single-byte code page bytes (\xE7, \xE9); the other file is UTF-8. Both the
    // language names and the values come back as UTF-8.
    AddLanguageFile("latin.ini", "[Setting]\r\nLanguage=Fran\xE7" "ais\r\n[String Table]\r\nIDS_STRINGTABLE_204=Connect\xE9\r\n");
    AddLanguageFile("utf8.ini", "[Setting]\r\nLanguage=Espa\xC3\xB1ol\r\n[String Table]\r\nIDS_STRINGTABLE_204=\xC3\xA9t\xC3\xA9\r\n");
    LanguageTexts texts(folders_);
    texts.SelectLanguageFile("Français");
    EXPECT_EQ(texts.GetStringTableText(204), "Connecté");
    texts.SelectLanguageFile("Español");
    EXPECT_EQ(texts.GetStringTableText(204), "été");
    // The choice survives whatever the code page.
    EXPECT_EQ(RecordedLanguage(), "Español");
}

TEST_F(LanguageTextsTest, AFileSavedWithAByteOrderMarkIsListedChosenAndRead) {
    // UTF-8 with the mark that many editors write first; 213 and every dialog key but one
    // are left out.
    AddLanguageFile("bom.ini", "\xEF\xBB\xBF[Setting]\r\nLanguage=Čeština\r\n"
                               "[Dialog String]\r\nIDD102_1001=Adresa karty:\r\n"
                               "[String Table]\r\nIDS_STRINGTABLE_212=Přečteno\r\n");
    LanguageTexts texts(folders_);
    // The leading mark does not hide the [Setting] section, so the language still appears in the
    // list.
    EXPECT_EQ(texts.FillLanguageCombo().names, std::vector<std::string>{"Čeština"});
    texts.SelectLanguageFile("Čeština");
    EXPECT_EQ(texts.LanguageFilePath(), folders_.ProgramLanguageFolder() + "bom.ini");
    EXPECT_EQ(texts.CurrentLanguageName(), "Čeština");
    EXPECT_EQ(texts.GetStringTableText(212), "Přečteno");
    EXPECT_EQ(texts.GetStringTableText(213), ProgramString(213));
    EXPECT_EQ(texts.GetDialogItemText(102, 1001), "Adresa karty:");
    // A dialog key the file leaves out reads as "".
    EXPECT_EQ(texts.GetDialogItemText(102, 1003), "");
    EXPECT_EQ(RecordedLanguage(), "Čeština");
}

TEST_F(LanguageTextsTest, AFileSavedAsUtf16IsListedChosenAndRead) {
    // The file starts with the UTF-16LE byte order mark.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : std::u16string(u"[Setting]\r\nLanguage=\u4E2D\u6587\r\n[Dialog String]\r\n"
                                     u"IDD102_1001=\u5730\u5740\uFF1A\r\n[String Table]\r\n"
                                     u"IDS_STRINGTABLE_212=\u8BFB\u53D6\\n\u6210\u529F\r\n")) {
        // Each code unit is written low byte first. Every character used is in the basic plane, so
        // each takes a single unit.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    AddLanguageFile("zh.ini", bytes);
    LanguageTexts texts(folders_);
    EXPECT_EQ(texts.FillLanguageCombo().names, std::vector<std::string>{"中文"});
    texts.SelectLanguageFile("中文");
    EXPECT_EQ(texts.LanguageFilePath(), folders_.ProgramLanguageFolder() + "zh.ini");
    EXPECT_EQ(texts.CurrentLanguageName(), "中文");
    EXPECT_EQ(texts.GetDialogItemText(102, 1001), "地址：");
    // The "\\n" in the value is decoded after the UTF-16 text is converted.
    EXPECT_EQ(texts.GetStringTableText(212), "读取\n成功");
    // A search compares against the stored text, so it takes the escape as written.
    EXPECT_EQ(texts.FindStringTableId("读取\\n成功", 203, 353), 212);
    EXPECT_EQ(texts.GetStringTableText(213), ProgramString(213));
}

TEST_F(LanguageTextsTest, ValuesAreReadUpTo999Characters) {
    AddLanguageFile("long.ini", "[Setting]\r\nLanguage=Long\r\n[String Table]\r\nIDS_STRINGTABLE_204=" +
                                    std::string(1500, 'x') + "\r\n");
    LanguageTexts texts(folders_);
    texts.SelectLanguageFile("Long");
    // The lookup keeps only the first 999 of the 1500 characters.
    EXPECT_EQ(texts.GetStringTableText(204), std::string(999, 'x'));
    // A 1023-character text still finds id 204, whose stored value is 1500 characters long; the
    // range 203 to 210 includes it.
    EXPECT_EQ(texts.FindStringTableId(std::string(1023, 'x'), 203, 210), 204);
}

TEST_F(LanguageTextsTest, FillLanguageComboListsEachLanguageOnce) {
    AddLanguageFile("de.ini", "[Setting]\r\nLanguage=Deutsch\r\n");
    AddLanguageFile("en.ini", "[Setting]\r\nLanguage=English\r\n");
    // A file with an empty Language value is not listed.
    AddLanguageFile("none.ini", "[Setting]\r\nLanguage=\r\n");
    // English also appears in the data folder; it is listed once.
    AddLanguageFile("en.ini", "[Setting]\r\nLanguage=English\r\n", true);
    // The upper-case extension is still read as a language file.
    AddLanguageFile("zh.INI", "[Setting]\r\nLanguage=中文\r\n", true);
    LanguageTexts texts(folders_);
    LanguageTexts::LanguageList list = texts.FillLanguageCombo();
    EXPECT_EQ(list.names, (std::vector<std::string>{"Deutsch", "English", "中文"}));
    // With no choice recorded, English is selected, at index 1.
    EXPECT_EQ(list.selected, 1);  // no choice recorded: English
    texts.SelectLanguageFile("中文");
    EXPECT_EQ(texts.FillLanguageCombo().selected, 2);
    platform::IniFile(folders_.LanguageSettingPath()).WriteString("Setting", "Language", "deu");
    // "deu" selects "Deutsch", so the prefix comparison ignores case.
    EXPECT_EQ(texts.FillLanguageCombo().selected, 0);  // the first that starts with it
}

TEST(BuiltInLanguageFile, ConfigparserFindsItsKeysAndValues) {
    const std::string& file = BuiltInLanguageFile();
    // rfind with position 0 tests for a prefix: the file must begin with these exact bytes.
    EXPECT_EQ(file.rfind("[Setting]\r\nLanguage=English\r\n", 0), 0u);
    // The first line feed must come straight after the first carriage return.
    EXPECT_EQ(file.find('\n'), file.find("\r\n") + 1);
    for (unsigned char c : file) ASSERT_LT(c, 0x80);  // 8-bit text, all of it ASCII

    TempDir dir;
    const std::string path = dir / "eng.ini";
    WriteText(path, file);
    // Prints the sections and keys it reads, and the values the checks below look at.
    const std::string script = dir / "read.py";
    // The parser keeps key case (optionxform = str), turns interpolation off and treats only ';'
    // as a comment start, so '%' or '#' in values survive. The script then prints the key counts
    // and chosen values in a fixed order for the comparison below.
    WriteText(script,
              "import configparser, sys\n"
              "p = configparser.ConfigParser(interpolation=None, comment_prefixes=(';',))\n"
              "p.optionxform = str\n"
              "p.read(sys.argv[1], encoding='ascii')\n"
              "d, s = p['Dialog String'], p['String Table']\n"
              "print(p.sections())\n"
              "print(p['Setting']['Language'])\n"
              "print(len(d), len(s), 'IDD100_Title' in d)\n"
              "for k in ['IDD102_3000', 'IDD102_3005', 'IDD102_1001', 'IDD139_1058', 'IDD139_1062', 'IDD164_3010',\n"
              "          'IDD165_4003', 'IDD165_4017', 'IDD166_4205', 'IDD167_4401', 'IDD167_4416', 'IDD168_4601',\n"
              "          'IDD168_4613', 'IDS_STRINGTABLE_203', 'IDS_STRINGTABLE_227', 'IDS_STRINGTABLE_261',\n"
              "          'IDS_STRINGTABLE_303', 'IDS_STRINGTABLE_304', 'IDS_STRINGTABLE_212']:\n"
              "    print(k + '=' + (d.get(k) or s.get(k) or ''))\n"
              "print('IDS_STRINGTABLE_305' in s, min(s), max(s))\n");
    const std::string output = dir / "out.txt";
    // The command expects python3 at /usr/bin and quotes both paths. It fails the test if the
    // script exits non-zero, for example when a section is missing.
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + path + "' > '" + output + "'").c_str()), 0);
    // The min and max keys are compared as strings.
    EXPECT_EQ(ReadText(output),
              "['Setting', 'Dialog String', 'String Table']\n"
              "English\n"
              "108 76 False\n"
              "IDD102_3000=CONNECTION\n"
              "IDD102_3005=Server\n"
              "IDD102_1001=Card Addr.:\n"
              "IDD139_1058=Min:\n"
              "IDD139_1062=(CD)\n"
              "IDD164_3010=ScanningParams\n"
              "IDD165_4003=Virtual Pixel\n"
              "IDD165_4017=Right Volumn:\n"
              "IDD166_4205=Tri-color Sample\n"
              "IDD167_4401=Green Available\n"
              "IDD167_4416=Testing Height:\n"
              "IDD168_4601=data reverse\n"
              "IDD168_4613=Reverse 2 output\n"
              "IDS_STRINGTABLE_203=Corvalinder V4.1.0\n"
              "IDS_STRINGTABLE_227=Set device working at standard mode.\n"
              "IDS_STRINGTABLE_261=Large Pixle(8to1)\n"
              "IDS_STRINGTABLE_303=Export Settings\n"
              "IDS_STRINGTABLE_304=About\n"
              "IDS_STRINGTABLE_212=Get system configure parameters successfully !\n"
              "False IDS_STRINGTABLE_203 IDS_STRINGTABLE_304\n");
    // Every key has a value.
    EXPECT_EQ(file.find("=\r\n"), std::string::npos);
}

}  // namespace
