#pragma once
#include <QIcon>

namespace configtool {

// The program's icon: a small LED sign (drawn once).
QIcon ProgramIcon();

}  // namespace configtool
