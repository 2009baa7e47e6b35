#pragma once
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "configtool/core/firmware_numbers.h"
#include "configtool/core/tool_param_codec.h"
#include "configtool/pages/advanced_setting.h"
#include "configtool/pages/basic_setting.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/tests/pages_test_support.h"

namespace pagestest {

// Chooses a combo box item as the user does: from the open list, also the item already
// chosen.
inline void Choose(QComboBox* combo, int index) {
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    const QModelIndex item = view->model()->index(index, 0);
    view->scrollTo(item);
    // (An item can be wider than the list shows.)
    const QRect shown = view->visualRect(item).intersected(view->viewport()->rect());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, shown.center());
}

// Runs action on the next modal dialog once it is open (the click that opens it may pump
// events before the dialog exists).
inline void WhenModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(dialog);
        }
    });
    timer->start();
}

// Clicks a check box on its box (a click beside a short caption misses it).
inline void ClickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

// The basic page and the advanced container over the built card control and the
// simulated card, as the program has them.
class AdvancedTest : public CardTest {
protected:
    void TearDown() override {
        container_.reset();
        basic_.reset();
        CardTest::TearDown();
    }

    // LAN link to the card, which holds record (zero but for a usable maximum brightness
    // unless setup changes it), and a read: the pages show the card's values.
    void Start(const std::function<void(configtool::ConfigRecord&)>& setup = {}) {
        ConnectTcp();
        configtool::ConfigRecord record{};
        record.param.MaxBrightnessValue = 1000;
        record.param.SignWidth = 320;
        record.param.SignHeight = 160;
        if (setup) setup(record);
        configtool::ConfigMemoryImage image{};
        configtool::PackSystemConfigureParam(&record, image.data());
        card_.SetStoredImage(image);
        card_.SetWorkingImage(image);
        Container().OnReadFromLed();
        card_.ClearLogs();
        state_->statuses.clear();
    }

    configtool::CDlgBasicSetting& Basic() {
        if (!basic_) basic_ = std::make_unique<configtool::CDlgBasicSetting>(*state_, &firmware_);
        return *basic_;
    }
    configtool::CDlgAdvancedSetting& Container() {
        if (!container_) {
            container_ = std::make_unique<configtool::CDlgAdvancedSetting>(*state_, &Basic());
            container_->show();
        }
        return *container_;
    }
    // Shows page index and gives it.
    QWidget* ShownPage(int index) {
        Container().ShowPage(index);
        return Container().Page(index);
    }
    template <class W>
    W* Control(int page, int id) {
        return configtool::ControlAs<W>(ShownPage(page), id);
    }

    // Bits hi..lo of a byte of the card's working image.
    int CardBits(int byte, int hi, int lo) {
        const auto image = card_.WorkingImage();
        return (image[static_cast<size_t>(byte)] >> lo) & ((1 << (hi - lo + 1)) - 1);
    }
    // Frames of the base send (the first block) the card took so far.
    int BaseSends() {
        int sends = 0;
        for (const CardRequest& request : CardRequests(card_)) sends += request == CardRequest{'f', 0, 512};
        return sends;
    }

    // The user actions of the steps, on the page chosen with OnPage.
    void OnPage(int page) { page_ = page; }
    std::function<void()> Tick(int id) {
        return [this, id] { ClickBox(Control<QCheckBox>(page_, id)); };
    }
    std::function<void()> Pick(int id, int index) {
        return [this, id, index] { Choose(Control<QComboBox>(page_, id), index); };
    }
    std::function<void()> Type(int id, const char* text) {
        return [this, id, text] { Control<QLineEdit>(page_, id)->setText(text); };
    }

    // One user action on a page and where its value lands in the card's image.
    struct Step {
        const char* what;
        std::function<void()> act;
        int byte, hi, lo;
        int value;
    };
    void RunSteps(std::initializer_list<Step> steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.act();
            EXPECT_EQ(CardBits(step.byte, step.hi, step.lo), step.value);
            EXPECT_EQ(state_->Status(), state_->Text(535));
        }
    }

    int page_ = 0;
    configtool::FirmwareNumbers firmware_{15, 13, 0};
    std::unique_ptr<configtool::CDlgBasicSetting> basic_;
    std::unique_ptr<configtool::CDlgAdvancedSetting> container_;
};

}  // namespace pagestest
