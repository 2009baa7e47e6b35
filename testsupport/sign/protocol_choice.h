#pragma once

namespace testsupport {

// Makes every link opened afterwards use the given protocol version, as if the user had
// chosen it; SetProtocolChoiceReader(nullptr) restores the stored choice.
void UseProtocolVersion(int version);

}  // namespace testsupport
