/*
 * Fills the General property page with one word-wrapped label, kept at the top by a stretch.
 */
#include "cardcontrol/ui/general_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "platform/ui/dialog_units.h"

namespace cardcontrol {

GeneralPage::GeneralPage(QWidget* parent) : QWidget(parent) {
    auto* placeholder = new QLabel(QStringLiteral("This control has no properties to set."), this);
    placeholder->setObjectName(QStringLiteral("placeholder"));
    placeholder->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(placeholder);
    layout->addStretch();
    // The pixel size follows this widget's font, since dialog units scale with it.
    setFixedSize(platform::DialogUnitsToPixels(*this, kWidth, kHeight));
}

}  // namespace cardcontrol
