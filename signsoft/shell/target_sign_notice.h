#pragma once

class QLabel;
class QWidget;

// The line of a sign dialog whose job serves one sign only: with a group as the target
// signs it names the group's first sign, the only one the job reaches; otherwise hidden.
QLabel* NewTargetSignNotice(QWidget* parent);
// Reads the target signs again (they may have changed since the last use).
void UpdateTargetSignNotice(QLabel* notice);
