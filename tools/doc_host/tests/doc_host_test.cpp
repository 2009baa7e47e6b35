/*
 * Runs the doc_host program in --smoke mode once per case, inside a temporary directory, and
 * checks its exit code. The cases cover pictures, untitled image documents, a text message and
 * schedules that should open, and broken, unknown, missing or malformed files that should fail.
 * Environment variables point runtime, registry and temporary paths into that directory, so the
 * runs touch nothing outside it. On a mismatch, the captured stderr is printed.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "platform/core/tests/temp_dir.h"
#include "signsoft/text/qv_edit_model.h"
#include "signsoft/text/qvt_file.h"

namespace {

// Runs doc_host --smoke on one file (or with other arguments); its exit code.
int Smoke(const std::string& file, const TempDir& dir) {
    // Arguments starting with "--" are left unquoted so the shell splits them. For example,
    // "--new-image --new-animation" becomes two arguments.
    const std::string cmd = "XDG_RUNTIME_DIR='" + dir.Path() + "' LEDSUITE_RUNTIME_ROOT='" + dir.Path() + "' LEDSUITE_REGISTRY_DIR='" + dir / "registry" +
                            "' TMPDIR='" + dir.Path() + "' QT_QPA_PLATFORM=offscreen '" + DOC_HOST_PROGRAM + "' --smoke " +
                            (file.rfind("--", 0) == 0 ? file : "'" + file + "'") + " 2>'" + dir / "stderr.txt" + "'";
    const int status = std::system(cmd.c_str());
    // A run killed by a signal counts as -1, so it never passes as 0 or 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DocHost, OpensEveryKindOfDocumentAndRefusesWhatItCannotOpen) {
    TempDir dir;
    ASSERT_EQ(std::system((std::string("/usr/bin/python3 ") + LEDSUITE_SOURCE_DIR + "/signsoft/editors/tests/data/pictures_pil.py make '" +
                           dir.Path() + "'")
                              .c_str()),
              0);
    WriteText(dir / "notes.xyz", "text");
    TQVEditModel message;
    message.InsertTyped(u"Hello");
    qvt::SaveToFile(message, dir / "Message.qvt");
    WriteText(dir / "broken.qvt", "not a message");
    // A schedule of one empty root (128 x 32), and one that is not a schedule.
    const std::string root("\x08\x00KVT Sign\x00\x00\x80\x00\x20\x00\x00\x00", 18);
    WriteText(dir / "empty.rdf", std::string("\x8BRDF\r\n\x1A\n\x00\x00\x23\x01\x00\x00\x00\x00", 16) + root);
    WriteText(dir / "bad.rdf", "not a schedule");
    ASSERT_EQ(std::system((std::string("/usr/bin/python3 ") + LEDSUITE_SOURCE_DIR + "/tools/doc_host/tests/data/schedule_rdf.py '" +
                           dir / "pic.bmp" + "' '" + dir / "show.rdf" + "'")
                              .c_str()),
              0);
    struct Case {
        const char* file;
        int exitCode;
    } cases[] = {
        {"anim3.gif", 0}, {"photo.JPG", 0}, {"pic.png", 0}, {"pic.bmp", 0},  // pictures
        {"--new-image --new-animation", 0},  // untitled image documents
        {"Message.qvt", 0},                  // a text message
        {"empty.rdf", 0}, {"show.rdf", 0},   // schedules
        {"corrupt.png", 1}, {"broken.qvt", 1}, {"notes.xyz", 1}, {"missing.gif", 1}, {"bad.rdf", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = c.file;
        // Option cases go through unchanged; every other name becomes a path inside dir.
        EXPECT_EQ(Smoke(file.rfind("--", 0) == 0 ? file : dir / file, dir), c.exitCode) << ReadText(dir / "stderr.txt");
    }
}

}  // namespace
