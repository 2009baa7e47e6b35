#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/file_time.h"
#include "platform/core/registry.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/bmp_file.h"
#include "signsoft/editors/qv_edit.h"
#include "signsoft/editors/rdf_text_source.h"
#include "signsoft/editors/tests/editor_test_support.h"
#include "signsoft/schedule/rdf_schedule.h"
#include "signsoft/sign/sign_address.h"
#include "signsoft/sign/tests/sign_colors_test.h"
#include "testsupport/scoped_environment.h"

namespace rdftest {

// One test's own registry, temporary folder and runtime folder, a full-colour sign and the
// pinned font for text pages; all put back afterwards.
class Environment {
public:
    Environment() : colorType_(8) {
        for (const char* sub : {"registry", "tmp", "run"}) std::filesystem::create_directories(dir_ / sub);
        std::filesystem::permissions(dir_ / "run", std::filesystem::perms::owner_all);
        environment_.Set("LEDSUITE_REGISTRY_DIR", dir_ / "registry");
        environment_.Set("TMPDIR", dir_ / "tmp");
        environment_.Set("XDG_RUNTIME_DIR", dir_ / "run");
        environment_.Set("LEDSUITE_RUNTIME_ROOT", dir_ / "run");
        TRdfTextSource::FontFile = kPinnedFont;
    }
    ~Environment() {
        TRdfTextSource::FontFile.clear();
        platform::SetCurrentClock(nullptr);
    }

    std::string operator/(const std::string& name) const { return dir_ / name; }

    // Writes values under the program's registry root plus sub.
    template <class F>
    void Registry(const std::string& sub, F&& write) const {
        platform::Registry r;
        ASSERT_TRUE(r.OpenKey(std::string(RegistryRoot) + sub, true));
        write(r);
    }

    // A picture file of one colour.
    std::string Picture(const std::string& name, int w, int h, platform::COLORREF color) const {
        platform::Bitmap b(w, h, 24);
        b.Fill(color);
        platform::BmpFile::Save(dir_ / name, b);
        return dir_ / name;
    }

    // A text message of the page size holding text, laid out in the pinned font.
    std::string Message(const std::string& name, const std::u16string& text, int w = 128, int h = 32,
                        platform::COLORREF pageColor = 0) const {
        TQVEdit edit;
        TQVEditModel& m = edit.Model();
        m.Fonts.Items(0).FaceName = "DejaVu Sans";
        m.Fonts.Items(0).Size = 9;
        m.SelectedFont = m.Fonts.Items(0);
        m.PageProperties.Width = w;
        m.PageProperties.Height = h;
        m.PageProperties.BackColor = pageColor;
        edit.SetFontFile(kPinnedFont);
        edit.InsertText(text);
        edit.SaveToFile(dir_ / name);
        return dir_ / name;
    }

private:
    TempDir dir_;
    ColorTypeScope colorType_;
    testsupport::ScopedEnvironment environment_;
};

// The current clock stands at a local date and time until the test ends.
class ClockAt {
public:
    ClockAt(int year, int month, int day, int hour, int minute, int second) { Set(year, month, day, hour, minute, second); }
    ~ClockAt() { platform::SetCurrentClock(nullptr); }
    void Set(int year, int month, int day, int hour, int minute, int second) {
        clock_.Set(platform::TimePointFromDateTime(platform::EncodeDate(year, month, day) +
                                                   platform::EncodeTime(hour, minute, second, 0)));
        platform::SetCurrentClock(&clock_);
    }

private:
    platform::FixedClock clock_;
};

inline double At(int year, int month, int day, int hour, int minute, int second) {
    return platform::EncodeDate(year, month, day) + platform::EncodeTime(hour, minute, second, 0);
}

// Tree building.
inline TRdfNode* AddTask(TRdfNode& parent, const std::string& name, int left = 0, int top = 0, int w = 128, int h = 32,
                         bool sequence = false) {
    std::unique_ptr<TRdfTask> task = sequence ? std::make_unique<TRdfSequence>() : std::make_unique<TRdfTask>();
    task->Left = left;
    task->Top = top;
    task->Width = w;
    task->Height = h;
    return parent.Add(std::make_unique<TRdfNode>(name, std::move(task)));
}

inline TRdfNode* AddFrame(TRdfNode& task, const std::string& name, const std::string& source = "", uint16_t kind = fkPicture,
                          uint16_t page = 0) {
    auto frame = std::make_unique<TRdfFrame>();
    frame->SourceFile = source;
    frame->FrameKind = kind;
    frame->PageIndex = page;
    return task.Add(std::make_unique<TRdfNode>(name, std::move(frame)));
}

inline TRdfTask& Task(TRdfNode* node) { return *node->As<TRdfTask>(); }
inline TRdfFrame& Frame(TRdfNode* node) { return *node->As<TRdfFrame>(); }

}  // namespace rdftest

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <deque>
#include <functional>

namespace rdftest {

// Answers the modal dialogs that open while it lives, in order: each answer acts on the
// active modal widget once it is of the answer's class. Answers left over, and dialogs
// of another class than expected, show in Pending() and Unexpected().
class ModalAnswers {
public:
    ModalAnswers() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Serve(); });
        timer_.start();
    }

    template <class Dialog>
    void Then(std::function<void(Dialog&)> act) {
        answers_.push_back([act](QWidget* w) {
            auto* d = dynamic_cast<Dialog*>(w);
            if (!d) return false;
            act(*d);
            return true;
        });
    }
    size_t Pending() const { return answers_.size(); }
    int Unexpected() const { return unexpected_; }

private:
    void Serve() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last_) return;
        if (answers_.empty() || !answers_.front()(modal)) {
            ++unexpected_;
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            return;
        }
        answers_.pop_front();
        last_ = modal;
        QTimer::singleShot(0, &timer_, [this] { last_ = nullptr; });
    }

    QTimer timer_;
    std::deque<std::function<bool(QWidget*)>> answers_;
    QWidget* last_ = nullptr;
    int unexpected_ = 0;
};

}  // namespace rdftest
